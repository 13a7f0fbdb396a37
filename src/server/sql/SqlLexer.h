#pragma once
// Tokens of the T-SQL texts clients send. The lexer keeps every byte (so a text can be rebuilt from its
// tokens) and knows strings, N'..' strings, bracketed and double-quoted identifiers, @parameters and comments,
// so that semicolons, keywords or brackets inside a string or comment are never taken for code.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sqlx {

// Client SQL that is refused (guard) or cannot be taken (translator); the text is shown to the user.
class SqlRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Tok { Space, Comment, Ident, QuotedIdent, String, NString, Number, Param, Op, Semicolon };

struct Token {
    Tok kind;
    std::string_view text;   // raw text as it stands in the statement
    // Ident: the name; QuotedIdent: the name without its brackets/quotes; String/NString: the text between
    // the quotes with '' still doubled; Param: the name with its "@".
    std::string_view body() const;
    bool IsWord(std::string_view lowerWord) const;   // an Ident equal to the word, without regard to case
    bool IsOp(char c) const { return kind == Tok::Op && text.size() == 1 && text[0] == c; }
    bool Significant() const { return kind != Tok::Space && kind != Tok::Comment; }
};

// SqlRefused on an unterminated string, comment or quoted identifier.
std::vector<Token> Tokenize(std::string_view sql);

}  // namespace sqlx
