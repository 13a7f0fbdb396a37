/*
 * Compiles a textual row filter into a tree of FilterExpr nodes and evaluates that tree per row.
 * Tokenize breaks the text into names, quoted text, numbers, operators and keywords. Parser
 * resolves each field name to an index through the caller's Resolver and builds And, Or, Not,
 * Compare, Like, IsNull and Truth nodes. At evaluation, Matches pulls field values by index
 * through a Getter, and the ci flag is passed on to CompareValues and LikeMatch.
 */
#include "core/FilterExpr.h"

#include <vector>

#include "core/Errors.h"
#include "core/TextUtil.h"

namespace {

// Length of a UTF-8 sequence from its lead byte. A continuation or invalid byte counts as 1, so
// scanning always advances.
size_t Utf8Len(unsigned char c)
{
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

} // namespace

// % matches any run and _ matches one UTF-8 character; with ci, both characters pass through
// LowerAscii before comparing. On a mismatch the scan returns to just after the last % and lets it
// swallow one more character. For example, "abcbd" against "%bd" fails at 'c', retries from later
// positions and matches from index 3.
bool LikeMatch(std::string_view text, std::string_view pattern, bool ci)
{
    // Greedy wildcard match with one backtrack point for the last %.
    size_t t = 0, p = 0;
    size_t starP = std::string_view::npos, starT = 0;
    auto same = [ci](char a, char b) { return ci ? LowerAscii(a) == LowerAscii(b) : a == b; };
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            starP = p++;
            starT = t;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '_') {
            t += Utf8Len(static_cast<unsigned char>(text[t]));
            ++p;
            continue;
        }
        if (p < pattern.size() && same(pattern[p], text[t])) {
            ++p;
            ++t;
            continue;
        }
        if (starP == std::string_view::npos) return false;
        p = starP + 1;
        starT += Utf8Len(static_cast<unsigned char>(text[starT]));
        t = starT;
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    return p == pattern.size() && t == text.size();
}

namespace {

enum class Tok { End, Name, Text, Number, Op, LParen, RParen, And, Or, Not, Like, Is, Null };

struct Token {
    Tok kind;
    std::string text;
};

[[noreturn]] void Bad(std::string_view filter, const std::string& what)
{
    throw EDatabaseError("Filter expression '" + std::string(filter) + "': " + what);
}

// Turns filter text into tokens, always ending with End. Quoted text uses ' or ", with a doubled
// quote as an escape. [..] gives a field name that may hold any character except ]. "!=" is stored
// as "<>", and a lone ! is an error.
std::vector<Token> Tokenize(std::string_view s)
{
    std::vector<Token> out;
    size_t i = 0;
    // Names may hold letters, digits, _ . @ # $ and any byte from 0x80 up, so UTF-8 names need no
    // brackets.
    auto isNameChar = [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '@' || c == '#' || c == '$';
    };
    while (i < s.size()) {
        char c = s[i];
        if (IsBlankChar(c)) { ++i; continue; }
        if (c == '(') { out.push_back({Tok::LParen, "("}); ++i; continue; }
        if (c == ')') { out.push_back({Tok::RParen, ")"}); ++i; continue; }
        if (c == '\'' || c == '"') {
            std::string text;
            size_t j = i + 1;
            for (;;) {
                if (j >= s.size()) Bad(s, "unterminated text");
                if (s[j] == c) {
                    if (j + 1 < s.size() && s[j + 1] == c) { text += c; j += 2; continue; }
                    break;
                }
                text += s[j++];
            }
            out.push_back({Tok::Text, std::move(text)});
            i = j + 1;
            continue;
        }
        if (c == '[') {
            size_t close = s.find(']', i + 1);
            if (close == std::string_view::npos) Bad(s, "unterminated field name");
            out.push_back({Tok::Name, std::string(s.substr(i + 1, close - i - 1))});
            i = close + 1;
            continue;
        }
        if (c == '=' ) { out.push_back({Tok::Op, "="}); ++i; continue; }
        if (c == '<' || c == '>' || c == '!') {
            std::string op(1, c);
            if (i + 1 < s.size() && (s[i + 1] == '=' || (c == '<' && s[i + 1] == '>'))) op += s[i + 1];
            if (op == "!") Bad(s, "unexpected '!'");
            if (op == "!=") op = "<>";
            out.push_back({Tok::Op, op});
            i += op.size();
            continue;
        }
        // A sign starts a number only at the start of the text or after an operator or '(', as in
        // "qty > -5".
        bool signedNumber = (c == '-' || c == '+') && i + 1 < s.size() &&
                            ((s[i + 1] >= '0' && s[i + 1] <= '9') || s[i + 1] == '.') &&
                            (out.empty() || out.back().kind == Tok::Op || out.back().kind == Tok::LParen);
        if ((c >= '0' && c <= '9') || signedNumber || (c == '.' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')) {
            // Scans digits, dots and an exponent with its sign, as in "1.5e-3".
            size_t j = i + 1;
            while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.' || s[j] == 'e' || s[j] == 'E' ||
                                    ((s[j] == '-' || s[j] == '+') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
                ++j;
            if (j < s.size() && isNameChar(s[j]) && !(s[j] >= '0' && s[j] <= '9')) {
                // A name that starts with digits ("1号仓"): read it as a name.
                while (j < s.size() && isNameChar(s[j])) ++j;
                out.push_back({Tok::Name, std::string(s.substr(i, j - i))});
            } else {
                out.push_back({Tok::Number, std::string(s.substr(i, j - i))});
            }
            i = j;
            continue;
        }
        if (isNameChar(c)) {
            size_t j = i;
            while (j < s.size() && isNameChar(s[j])) ++j;
            std::string word(s.substr(i, j - i));
            Tok k = Tok::Name;
            // Keywords match without case, so AND and and both join terms; a field named like a
            // keyword needs brackets.
            if (EqualsNoCase(word, "and")) k = Tok::And;
            else if (EqualsNoCase(word, "or")) k = Tok::Or;
            else if (EqualsNoCase(word, "not")) k = Tok::Not;
            else if (EqualsNoCase(word, "like")) k = Tok::Like;
            else if (EqualsNoCase(word, "is")) k = Tok::Is;
            else if (EqualsNoCase(word, "null")) k = Tok::Null;
            out.push_back({k, std::move(word)});
            i = j;
            continue;
        }
        Bad(s, std::string("unexpected character '") + c + "'");
    }
    out.push_back({Tok::End, ""});
    return out;
}

// ---- expression tree

struct Operand {
    int field = -1;   // >= 0: a field of the row
    // Used when field is negative; a null literal leaves it default-constructed.
    Value constant;
    Value Get(const FilterExpr::Getter& get) const { return field >= 0 ? get(field) : constant; }
};

struct AndNode : FilterExpr {
    std::unique_ptr<FilterExpr> a, b;
    bool Matches(const Getter& g, bool ci) const override { return a->Matches(g, ci) && b->Matches(g, ci); }
};
struct OrNode : FilterExpr {
    std::unique_ptr<FilterExpr> a, b;
    bool Matches(const Getter& g, bool ci) const override { return a->Matches(g, ci) || b->Matches(g, ci); }
};
struct NotNode : FilterExpr {
    std::unique_ptr<FilterExpr> a;
    bool Matches(const Getter& g, bool ci) const override { return !a->Matches(g, ci); }
};
struct CompareNode : FilterExpr {
    Operand l, r;
    std::string op;
    bool Matches(const Getter& g, bool ci) const override
    {
        Value a = l.Get(g), b = r.Get(g);
        // A null on either side makes every comparison false, "<>" included.
        if (a.IsNull() || b.IsNull()) return false;
        int c = CompareValues(a, b, ci);
        if (op == "=") return c == 0;
        if (op == "<>") return c != 0;
        if (op == "<") return c < 0;
        if (op == ">") return c > 0;
        if (op == "<=") return c <= 0;
        // Only ">=" is left here, since the tokenizer emits no operators besides these six.
        return c >= 0;
    }
};
struct LikeNode : FilterExpr {
    Operand l, r;
    bool negate = false;
    bool Matches(const Getter& g, bool ci) const override
    {
        Value a = l.Get(g), b = r.Get(g);
        if (a.IsNull() || b.IsNull()) return false;
        // Both sides are compared as strings. negate inverts the match, yet a null still gives
        // false.
        return LikeMatch(a.AsString(), b.AsString(), ci) != negate;
    }
};
struct IsNullNode : FilterExpr {
    Operand l;
    bool negate = false;
    bool Matches(const Getter& g, bool) const override { return l.Get(g).IsNull() != negate; }
};
struct TruthNode : FilterExpr {
    Operand l;
    bool Matches(const Getter& g, bool) const override
    {
        Value v = l.Get(g);
        // A bare field acts as a condition that holds when the value is non-null and AsBoolean is
        // true.
        return !v.IsNull() && v.AsBoolean();
    }
};

// Recursive descent over the token list: OR binds loosest, then AND, then NOT, then a comparison
// or a parenthesized group. Chains of AND or OR build left-leaning trees, so "a or b or c" becomes
// (a or b) or c.
class Parser {
public:
    Parser(std::string_view text, const FilterExpr::Resolver& resolve)
        : text_(text), toks_(Tokenize(text)), resolve_(resolve) {}

    std::unique_ptr<FilterExpr> Parse()
    {
        auto e = ParseOr();
        if (Peek().kind != Tok::End) Bad(text_, "unexpected '" + Peek().text + "'");
        return e;
    }

private:
    const Token& Peek() const { return toks_[pos_]; }
    // Never moves past the final End token, so reading beyond the text keeps returning End.
    const Token& Take() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }

    std::unique_ptr<FilterExpr> ParseOr()
    {
        auto left = ParseAnd();
        while (Peek().kind == Tok::Or) {
            Take();
            auto n = std::make_unique<OrNode>();
            n->a = std::move(left);
            n->b = ParseAnd();
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<FilterExpr> ParseAnd()
    {
        auto left = ParseNot();
        while (Peek().kind == Tok::And) {
            Take();
            auto n = std::make_unique<AndNode>();
            n->a = std::move(left);
            n->b = ParseNot();
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<FilterExpr> ParseNot()
    {
        if (Peek().kind == Tok::Not) {
            Take();
            // NOT and parentheses recurse, so depth_ caps nesting at 200 and turns deeper text
            // into an error instead of unbounded recursion.
            if (++depth_ > 200) Bad(text_, "too deeply nested");
            auto n = std::make_unique<NotNode>();
            n->a = ParseNot();
            --depth_;
            return n;
        }
        return ParsePrimary();
    }

    std::unique_ptr<FilterExpr> ParsePrimary()
    {
        if (Peek().kind == Tok::LParen) {
            Take();
            if (++depth_ > 200) Bad(text_, "too deeply nested");
            auto e = ParseOr();
            --depth_;
            if (Take().kind != Tok::RParen) Bad(text_, "')' expected");
            return e;
        }
        Operand left = ParseOperand();
        const Token& t = Peek();
        if (t.kind == Tok::Op) {
            auto n = std::make_unique<CompareNode>();
            n->op = Take().text;
            n->l = std::move(left);
            n->r = ParseOperand();
            return n;
        }
        // NOT LIKE is told apart from a NOT that starts a new term by looking one token ahead.
        // That token always exists, because a Not token is never the last one.
        if (t.kind == Tok::Like || (t.kind == Tok::Not && toks_[pos_ + 1].kind == Tok::Like)) {
            auto n = std::make_unique<LikeNode>();
            if (Take().kind == Tok::Not) { n->negate = true; Take(); }
            n->l = std::move(left);
            n->r = ParseOperand();
            return n;
        }
        if (t.kind == Tok::Is) {
            Take();
            auto n = std::make_unique<IsNullNode>();
            if (Peek().kind == Tok::Not) { Take(); n->negate = true; }
            // IS must be followed by NULL, with an optional NOT between them.
            if (Take().kind != Tok::Null) Bad(text_, "'null' expected after 'is'");
            n->l = std::move(left);
            return n;
        }
        // A lone operand without an operator must be a field; a constant standing alone is
        // refused.
        if (left.field < 0) Bad(text_, "a comparison is expected");
        auto n = std::make_unique<TruthNode>();
        n->l = std::move(left);
        return n;
    }

    Operand ParseOperand()
    {
        const Token& t = Take();
        Operand o;
        switch (t.kind) {
            case Tok::Name:
                // Field names are resolved to indexes once, here, so evaluation only calls the
                // getter. A negative index means the field is unknown.
                o.field = resolve_(t.text);
                if (o.field < 0) Bad(text_, "field '" + t.text + "' not found");
                return o;
            case Tok::Text:
                o.constant = Value(t.text);
                return o;
            case Tok::Number: {
                double d = 0;
                // ParseDouble must accept the text first; otherwise the filter is rejected.
                if (!ParseDouble(t.text, d)) Bad(text_, "'" + t.text + "' is not a number");
                int64_t i = 0;
                // Text without '.', 'e' or 'E' becomes an integer constant when AsInteger converts
                // it; if AsInteger throws EConvertError, the double is used instead.
                bool integral = t.text.find_first_of(".eE") == std::string::npos &&
                                Value(t.text).kind() == Value::Kind::String;
                if (integral) {
                    try { i = Value(t.text).AsInteger(); } catch (const EConvertError&) { integral = false; }
                }
                o.constant = integral ? Value(i) : Value(d);
                return o;
            }
            case Tok::Null:
                return o;
            default:
                Bad(text_, t.kind == Tok::End ? "unexpected end" : "unexpected '" + t.text + "'");
        }
    }

    std::string_view text_;
    std::vector<Token> toks_;
    // Held by reference. FilterExpr::Parse uses only a temporary Parser, so the caller's resolver
    // outlives it.
    const FilterExpr::Resolver& resolve_;
    size_t pos_ = 0;
    int depth_ = 0;
};

} // namespace

std::unique_ptr<FilterExpr> FilterExpr::Parse(std::string_view text, const Resolver& resolve)
{
    // Blank or all-blank text gives nullptr rather than a tree.
    if (TrimBlanks(text).empty()) return nullptr;
    return Parser(text, resolve).Parse();
}
