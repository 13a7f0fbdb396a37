/*
 * Splits a SQL text into tokens that together cover every byte of it. Each token is a view into
 * the input, so the input must outlive the tokens. Tokenize walks left to right and picks the kind
 * from the first byte or two. QuotedEnd finds where '..', [..] and ".." forms end, and Token::body
 * and IsWord read the finished tokens. An unterminated string, block comment or quoted name throws
 * SqlRefused instead of yielding a token.
 */
#include "server/sql/SqlLexer.h"

#include "server/wire/AsciiCase.h"

namespace sqlx {
namespace {

// Bytes 0x80 and above count as letters, so multi-byte UTF-8 characters stay inside one Ident
// token.
bool IdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
// '$' and '#' may continue a name but never start one, so a lone "$" becomes a one-byte Op token.
bool IdentPart(unsigned char c) { return IdentStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#'; }
bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Returns one past the closing quote, or npos when the text ends first. Example: for 'it''s' the
// quote pair at 3 and 4 is skipped and the result is 7, the whole token's length.
size_t QuotedEnd(std::string_view s, size_t i, char close) {
    // i is on the opening quote; a doubled closing quote stands for one.
    for (size_t j = i + 1; j < s.size(); ++j) {
        if (s[j] == close) {
            if (j + 1 < s.size() && s[j + 1] == close) { ++j; continue; }
            return j + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::string_view Token::body() const {
    switch (kind) {
        // Each form holds both quotes, which Tokenize guarantees; an N'..' token also drops its
        // leading N.
        case Tok::QuotedIdent: return text.substr(1, text.size() - 2);
        case Tok::String: return text.substr(1, text.size() - 2);
        case Tok::NString: return text.substr(2, text.size() - 3);
        default: return text;
    }
}

// A bracketed or double-quoted [select] is a QuotedIdent and never matches here.
bool Token::IsWord(std::string_view lowerWord) const {
    return kind == Tok::Ident && wire::EqualsNoCase(text, lowerWord);
}

std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> out;
    // The reserve is only an estimate of the token count, to save reallocations.
    out.reserve(s.size() / 3 + 4);
    size_t i = 0;
    const size_t n = s.size();
    auto push = [&](Tok k, size_t from, size_t to) { out.push_back({k, s.substr(from, to - from)}); };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t start = i;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == '\f' || s[i] == '\v')) ++i;
            push(Tok::Space, start, i);
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            // PostgreSQL also ends a line comment at a carriage return: what follows it is code there.
            while (i < n && s[i] != '\n' && s[i] != '\r') ++i;
            push(Tok::Comment, start, i);
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const size_t e = s.find("*/", i + 2);
            if (e == std::string_view::npos) throw SqlRefused("SQL 语句不完整：注释没有结束");
            i = e + 2;
            push(Tok::Comment, start, i);
        } else if (c == '\'') {
            const size_t e = QuotedEnd(s, i, '\'');
            if (e == std::string_view::npos) throw SqlRefused("SQL 语句不完整：字符串没有结束");
            i = e;
            push(Tok::String, start, i);
        } else if ((c == 'N' || c == 'n') && i + 1 < n && s[i + 1] == '\'') {
            const size_t e = QuotedEnd(s, i + 1, '\'');
            if (e == std::string_view::npos) throw SqlRefused("SQL 语句不完整：字符串没有结束");
            i = e;
            push(Tok::NString, start, i);
        } else if (c == '[') {
            const size_t e = QuotedEnd(s, i, ']');
            if (e == std::string_view::npos) throw SqlRefused("SQL 语句不完整：[ 没有结束");
            i = e;
            push(Tok::QuotedIdent, start, i);
        } else if (c == '"') {
            const size_t e = QuotedEnd(s, i, '"');
            if (e == std::string_view::npos) throw SqlRefused("SQL 语句不完整：引号没有结束");
            i = e;
            push(Tok::QuotedIdent, start, i);
        } else if (c == '@') {
            ++i;
            while (i < n && (IdentPart(static_cast<unsigned char>(s[i])) || s[i] == '@')) ++i;
            push(Tok::Param, start, i);
        } else if (IdentStart(c)) {
            while (i < n && IdentPart(static_cast<unsigned char>(s[i]))) ++i;
            push(Tok::Ident, start, i);
        } else if (Digit(c) || (c == '.' && i + 1 < n && Digit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && (Digit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
            if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                size_t j = i + 1;
                if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
                if (j < n && Digit(static_cast<unsigned char>(s[j]))) {
                    i = j;
                    while (i < n && Digit(static_cast<unsigned char>(s[i]))) ++i;
                }
            }
            push(Tok::Number, start, i);
        } else if (c == ';') {
            ++i;
            push(Tok::Semicolon, start, i);
        } else {
            // Two-character operators stay one token so that a rewrite never splits them.
            if (i + 1 < n) {
                const std::string_view two = s.substr(i, 2);
                if (two == "<=" || two == ">=" || two == "<>" || two == "!=" || two == "||" || two == "::" ||
                    two == "!<" || two == "!>") {
                    i += 2;
                    push(Tok::Op, start, i);
                    continue;
                }
            }
            ++i;
            push(Tok::Op, start, i);
        }
    }
    return out;
}

}  // namespace sqlx
