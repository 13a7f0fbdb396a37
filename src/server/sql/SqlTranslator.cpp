/*
 * Rewrites the tokens of one checked T-SQL statement as SQLite or PostgreSQL text. Emitter::Emit
 * walks a token range and copies most tokens as they stand. It calls itself for each parenthesised
 * group, so every group is a query level of its own. Along the way it moves "top N" to a trailing
 * LIMIT, drops table hints such as "with (nolock)", and replaces isnull, getdate, len, convert and
 * cast, plus left and right on SQLite, with engine forms. Each @parameter name met is added once
 * to the caller's list, and any text that cannot be translated throws SqlRefused.
 */
#include "server/sql/SqlTranslator.h"

#include <charconv>
#include <optional>

#include "server/wire/AsciiCase.h"

namespace sqlx {
namespace {

// Half-open range [b, e) of indexes into the token vector.
struct Range {
    size_t b, e;
};

struct TypeSpec {
    std::string name;   // lower case
    // -1 means not given, and also "max" for a length.
    int p = -1, s = -1; // length or precision, scale
};

// Date styles of convert(varchar, date, style): strftime pattern and to_char pattern.
struct DateStyle {
    int style;
    const char* sqlite;
    const char* postgres;
};
// Convert looks the style number up here; a style missing from this table is refused. 121 and 126
// keep fractional seconds (%f in SQLite, .MS in to_char).
constexpr DateStyle kDateStyles[] = {
    {23, "%Y-%m-%d", "YYYY-MM-DD"},
    {102, "%Y.%m.%d", "YYYY.MM.DD"},
    {108, "%H:%M:%S", "HH24:MI:SS"},
    {111, "%Y/%m/%d", "YYYY/MM/DD"},
    {112, "%Y%m%d", "YYYYMMDD"},
    {120, "%Y-%m-%d %H:%M:%S", "YYYY-MM-DD HH24:MI:SS"},
    {121, "%Y-%m-%d %H:%M:%f", "YYYY-MM-DD HH24:MI:SS.MS"},
    {126, "%Y-%m-%dT%H:%M:%f", "YYYY-MM-DD\"T\"HH24:MI:SS.MS"},
};

// The whole text must be a decimal integer that fits in int, so "3.5", "10x" and out-of-range
// values are refused.
int ToInt(std::string_view s) {
    int v = -1;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) throw SqlRefused("SQL 语句无法转换：'" + std::string(s) + "' 不是整数");
    return v;
}

class Emitter {
public:
    // The tokens and the parameter list belong to the caller and are held by reference, so both
    // must outlive the emitter.
    Emitter(const std::vector<Token>& t, db::Backend backend, std::vector<std::string>& params)
        : t_(t), pg_(backend == db::Backend::PostgreSQL), params_(params) {}

    // Each call has its own limit, so a TOP inside a subquery puts its LIMIT before that
    // subquery's ")".
    std::string Emit(Range r) {
        std::string out;
        std::optional<std::string> limit;
        size_t i = r.b;
        while (i < r.e) {
            const Token& tok = t_[i];
            switch (tok.kind) {
                case Tok::Space: out.append(tok.text); ++i; continue;
                case Tok::Comment: out.push_back(' '); ++i; continue;
                // The guard has already made sure a semicolon can only end the text, so dropping
                // it loses nothing.
                case Tok::Semicolon: ++i; continue;
                case Tok::String: out.append(tok.text); ++i; continue;
                // N'abc' becomes 'abc'; quotes doubled inside stay doubled.
                case Tok::NString: out.push_back('\''); out.append(tok.body()); out.push_back('\''); ++i; continue;
                case Tok::QuotedIdent: out.append(Identifier(tok)); ++i; continue;
                // The parameter is written as it stands; only its name is recorded.
                case Tok::Param: NoteParam(tok.text); out.append(tok.text); ++i; continue;
                case Tok::Number: out.append(tok.text); ++i; continue;
                case Tok::Op:
                    if (tok.IsOp('(')) {
                        const size_t close = Match(i, r.e);
                        out.push_back('(');
                        out.append(Emit({i + 1, close}));
                        out.push_back(')');
                        i = close + 1;
                    } else {
                        out.append(tok.text);
                        ++i;
                    }
                    continue;
                case Tok::Ident: break;
            }
            // Only Ident tokens reach this point.
            const std::string w = wire::ToLowerAscii(tok.text);
            if (w == "select") {
                out.append(tok.text);
                // Top copies whatever it consumes itself and returns the index to resume from.
                i = Top(i + 1, r.e, out, limit);
                continue;
            }
            const size_t next = NextSig(i + 1, r.e);
            const bool call = next < r.e && t_[next].IsOp('(');
            // A WITH that opens a common table list is followed by a name, not "(", so only a hint
            // group such as "with (nolock)" is dropped here, together with its parentheses.
            if (w == "with" && call && Hint(next, r.e)) {
                i = Match(next, r.e) + 1;
                continue;
            }
            // Names that Function does not rewrite come back as nullopt and are copied as written;
            // their parentheses are then handled by the Op case.
            if (call) {
                std::optional<std::string> repl = Function(w, next, r.e);
                if (repl) {
                    out.append(*repl);
                    i = Match(next, r.e) + 1;
                    continue;
                }
            }
            out.append(tok.text);
            ++i;
        }
        // Trailing blanks are trimmed so LIMIT follows the last token: "select top 5 a from t "
        // gives "select a from t LIMIT 5".
        if (limit) {
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\r' || out.back() == '\n'))
                out.pop_back();
            out.append(" LIMIT ").append(*limit);
        }
        return out;
    }

private:
    const std::vector<Token>& t_;
    bool pg_;
    std::vector<std::string>& params_;

    // Names compare without regard to case, so @Id and @id are listed once, under the first
    // spelling met.
    void NoteParam(std::string_view name) {
        for (const std::string& p : params_)
            if (wire::EqualsNoCase(p, name)) return;
        params_.emplace_back(name);
    }

    // Returns e when only blanks and comments remain.
    size_t NextSig(size_t i, size_t e) const {
        while (i < e && !t_[i].Significant()) ++i;
        return i;
    }

    // The ")" that closes the "(" at open.
    size_t Match(size_t open, size_t e) const {
        // Counting starts at open itself, so open must index a "(". If nothing closes it before e,
        // SqlRefused is thrown.
        int depth = 0;
        for (size_t i = open; i < e; ++i) {
            if (t_[i].IsOp('(')) ++depth;
            else if (t_[i].IsOp(')') && --depth == 0) return i;
        }
        throw SqlRefused("SQL 语句不完整：括号不匹配");
    }

    // Splits the group on top-level commas. "()" gives no arguments, while "(a,)" gives two, the
    // second one empty.
    std::vector<Range> Args(size_t open, size_t e) const {
        const size_t close = Match(open, e);
        std::vector<Range> args;
        int depth = 0;
        size_t start = open + 1;
        for (size_t i = open + 1; i < close; ++i) {
            if (t_[i].IsOp('(')) ++depth;
            else if (t_[i].IsOp(')')) --depth;
            else if (depth == 0 && t_[i].IsOp(',')) {
                args.push_back({start, i});
                start = i + 1;
            }
        }
        if (NextSig(start, close) < close || !args.empty()) args.push_back({start, close});
        return args;
    }

    // A doubled closing quote is undone first ("[a]]b]" gives a]b), then the name is requoted in
    // double quotes with any '"' doubled. Example: [Order] becomes "Order" on SQLite and "order"
    // on PostgreSQL.
    std::string Identifier(const Token& tok) const {
        std::string name(tok.body());
        const char q = tok.text[0] == '[' ? ']' : '"';
        for (size_t p = 0; (p = name.find(std::string(2, q), p)) != std::string::npos; ++p) name.erase(p, 1);
        // PostgreSQL folds plain names to lower case, as the schema was created; quoted, the name must be
        // written that way (and stays quoted, so a bracketed keyword is still a name).
        if (pg_) name = wire::ToLowerAscii(name);
        std::string out = "\"";
        for (char c : name) {
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
        return out;
    }

    // "select [distinct|all] top N": the N moves to a LIMIT at the end of this query level.
    size_t Top(size_t i, size_t e, std::string& out, std::optional<std::string>& limit) {
        size_t j = NextSig(i, e);
        if (j < e && (t_[j].IsWord("distinct") || t_[j].IsWord("all"))) {
            for (; i <= j; ++i) out.append(t_[i].text);
            j = NextSig(i, e);
        }
        if (j >= e || !t_[j].IsWord("top")) return i;
        for (; i < j; ++i) out.append(t_[i].text);
        size_t k = NextSig(j + 1, e);
        std::string n;
        if (k < e && t_[k].kind == Tok::Number) {
            n = t_[k].text;
        } else if (k < e && t_[k].IsOp('(')) {
            const size_t inner = NextSig(k + 1, e);
            const size_t close = Match(k, e);
            if (inner >= close || t_[inner].kind != Tok::Number || NextSig(inner + 1, e) != close)
                throw SqlRefused("SQL 语句无法转换：top 后面必须是数字");
            n = t_[inner].text;
            k = close;
        } else {
            throw SqlRefused("SQL 语句无法转换：top 后面必须是数字");
        }
        const size_t after = NextSig(k + 1, e);
        if (after < e && (t_[after].IsWord("percent") || t_[after].IsWord("with")))
            throw SqlRefused("SQL 语句无法转换：不支持 top ... percent / with ties");
        ToInt(n);
        limit = n;
        size_t next = k + 1;
        while (next < e && t_[next].kind == Tok::Space) ++next;
        return next;
    }

    // "with (nolock)" and the other table hints: nothing to say to SQLite or PostgreSQL.
    bool Hint(size_t open, size_t e) const {
        // True only when the group holds at least one of these words and nothing else but commas
        // and blanks; an empty "with ()" gives false.
        const size_t close = Match(open, e);
        bool any = false;
        for (size_t i = open + 1; i < close; ++i) {
            if (!t_[i].Significant() || t_[i].IsOp(',')) continue;
            if (!(t_[i].IsWord("nolock") || t_[i].IsWord("readuncommitted") || t_[i].IsWord("readcommitted") ||
                  t_[i].IsWord("rowlock") || t_[i].IsWord("nowait")))
                return false;
            any = true;
        }
        return any;
    }

    // Reads a type name with an optional (p) or (p, s). "decimal(10,2)" gives p=10, s=2, and
    // "varchar(max)" leaves p at -1. Any token after the type is refused.
    TypeSpec Type(Range r) const {
        TypeSpec shape;
        size_t i = NextSig(r.b, r.e);
        if (i >= r.e || t_[i].kind != Tok::Ident) throw SqlRefused("SQL 语句无法转换：缺少类型");
        shape.name = wire::ToLowerAscii(t_[i].text);
        i = NextSig(i + 1, r.e);
        if (i < r.e && t_[i].IsOp('(')) {
            const std::vector<Range> a = Args(i, r.e);
            if (!a.empty()) {
                const size_t x = NextSig(a[0].b, a[0].e);
                if (x < a[0].e && t_[x].kind == Tok::Number) shape.p = ToInt(t_[x].text);
                else if (x < a[0].e && t_[x].IsWord("max")) shape.p = -1;
                else throw SqlRefused("SQL 语句无法转换：类型长度不正确");
            }
            if (a.size() > 1) {
                const size_t x = NextSig(a[1].b, a[1].e);
                if (x >= a[1].e || t_[x].kind != Tok::Number) throw SqlRefused("SQL 语句无法转换：类型精度不正确");
                shape.s = ToInt(t_[x].text);
            }
            i = NextSig(Match(i, r.e) + 1, r.e);
        }
        if (i < r.e) throw SqlRefused("SQL 语句无法转换：类型不正确");
        return shape;
    }

    // A length of zero or less (none given, or max) leaves the text whole. varchar(10) gives
    // left(e, 10) on PostgreSQL and substr(e, 1, 10) on SQLite.
    static std::string Cut(const std::string& e, int n, bool pg) {
        if (n <= 0) return e;
        return pg ? "left(" + e + ", " + std::to_string(n) + ")" : "substr(" + e + ", 1, " + std::to_string(n) + ")";
    }

    std::string Convert(const TypeSpec& type, const std::string& x, std::optional<int> style) const {
        const std::string& n = type.name;
        if (n == "varchar" || n == "nvarchar" || n == "char" || n == "nchar" || n == "text" || n == "ntext" ||
            n == "sysname") {
            // A style is only taken with text types. Example: convert(varchar(10), d, 120) on
            // SQLite gives substr(strftime('%Y-%m-%d %H:%M:%S', d), 1, 10).
            if (style) {
                for (const DateStyle& d : kDateStyles)
                    if (d.style == *style)
                        return Cut(pg_ ? "to_char(" + x + ", '" + d.postgres + "')"
                                       : "strftime('" + std::string(d.sqlite) + "', " + x + ")",
                                   type.p, pg_);
                throw SqlRefused("SQL 语句无法转换：不支持 convert 样式 " + std::to_string(*style));
            }
            return Cut("cast(" + x + " as text)", type.p, pg_);
        }
        if (style) throw SqlRefused("SQL 语句无法转换：convert 样式只用于日期转文本");
        if (n == "bit") return pg_ ? "cast(" + x + " as smallint)" : "cast(" + x + " as integer)";
        // T-SQL and SQLite cut the fraction off (402.8 points are 402); PostgreSQL would round, so it truncates
        // first. The numeric step lets text and integers through as T-SQL does.
        if (n == "int" || n == "integer" || n == "smallint" || n == "tinyint")
            return pg_ ? "cast(trunc(cast(" + x + " as numeric)) as integer)" : "cast(" + x + " as integer)";
        if (n == "bigint") return pg_ ? "cast(trunc(cast(" + x + " as numeric)) as bigint)" : "cast(" + x + " as integer)";
        if (n == "decimal" || n == "numeric" || n == "money" || n == "smallmoney") {
            // money and smallmoney always take scale 4, and a missing precision becomes 18. On
            // PostgreSQL, decimal(10,2) gives numeric(10,2), plain decimal gives numeric, and
            // money gives numeric(18,4). On SQLite decimal(10,2) gives round(cast(x as real), 2),
            // and a missing scale rounds to 0.
            const int scale = (n == "money" || n == "smallmoney") ? 4 : type.s;
            const int precision = type.p > 0 ? type.p : 18;
            if (pg_) {
                if (scale < 0 && type.p < 0) return "cast(" + x + " as numeric)";
                return "cast(" + x + " as numeric(" + std::to_string(precision) + "," + std::to_string(scale < 0 ? 0 : scale) + "))";
            }
            return "round(cast(" + x + " as real), " + std::to_string(scale < 0 ? 0 : scale) + ")";
        }
        if (n == "float" || n == "real") return pg_ ? "cast(" + x + " as double precision)" : "cast(" + x + " as real)";
        // On SQLite the date functions yield text in their standard format; PostgreSQL gets a real
        // timestamp or date type.
        if (n == "datetime" || n == "smalldatetime" || n == "datetime2")
            return pg_ ? "cast(" + x + " as timestamp)" : "datetime(" + x + ")";
        if (n == "date") return pg_ ? "cast(" + x + " as date)" : "date(" + x + ")";
        throw SqlRefused("SQL 语句无法转换：不支持的类型 " + n);
    }

    // An argument without the blanks around it.
    std::string Arg(Range r) {
        while (r.b < r.e && t_[r.b].kind == Tok::Space) ++r.b;
        while (r.e > r.b && t_[r.e - 1].kind == Tok::Space) --r.e;
        return Emit(r);
    }

    std::optional<std::string> Function(const std::string& w, size_t open, size_t e) {
        // The arguments are passed through unchanged; their count is not checked.
        if (w == "isnull") return "coalesce(" + Emit({open + 1, Match(open, e)}) + ")";
        if (w == "getdate") {
            if (!Args(open, e).empty()) throw SqlRefused("SQL 语句无法转换：getdate() 没有参数");
            // Both forms give the local time now, with no fractional seconds on PostgreSQL.
            return pg_ ? std::string("localtimestamp(0)") : std::string("datetime('now', 'localtime')");
        }
        if (w == "len") {
            const auto a = Args(open, e);
            if (a.size() != 1) throw SqlRefused("SQL 语句无法转换：len 需要一个参数");
            // rtrim comes first so that trailing blanks are not counted.
            return "length(rtrim(" + Arg(a[0]) + "))";
        }
        // On PostgreSQL, left and right are kept as written.
        if (!pg_ && (w == "right" || w == "left")) {
            const auto a = Args(open, e);
            if (a.size() != 2) throw SqlRefused("SQL 语句无法转换：" + w + " 需要两个参数");
            if (w == "left") return "substr(" + Arg(a[0]) + ", 1, " + Arg(a[1]) + ")";
            // A negative start makes SQLite count from the end: right(s, 3) gives substr(s, -(3)).
            return "substr(" + Arg(a[0]) + ", -(" + Arg(a[1]) + "))";
        }
        if (w == "convert") {
            const auto a = Args(open, e);
            if (a.size() != 2 && a.size() != 3) throw SqlRefused("SQL 语句无法转换：convert 需要两个或三个参数");
            std::optional<int> style;
            if (a.size() == 3) {
                const size_t x = NextSig(a[2].b, a[2].e);
                // The style must be a single Number token with nothing else in its argument.
                if (x >= a[2].e || t_[x].kind != Tok::Number || NextSig(x + 1, a[2].e) < a[2].e)
                    throw SqlRefused("SQL 语句无法转换：convert 样式必须是数字");
                style = ToInt(t_[x].text);
            }
            return Convert(Type(a[0]), Arg(a[1]), style);
        }
        if (w == "cast") {
            const size_t close = Match(open, e);
            // The last "as" at the top level of the parentheses separates value and type.
            size_t as = close;
            int depth = 0;
            for (size_t i = open + 1; i < close; ++i) {
                if (t_[i].IsOp('(')) ++depth;
                else if (t_[i].IsOp(')')) --depth;
                else if (depth == 0 && t_[i].IsWord("as")) as = i;
            }
            if (as == close) throw SqlRefused("SQL 语句无法转换：cast 缺少 as");
            return Convert(Type({as + 1, close}), Arg({open + 1, as}), std::nullopt);
        }
        return std::nullopt;
    }
};

}  // namespace

// The tokens' text views must still point into the live statement text. paramNames lists each
// parameter in the order it first appears.
TranslatedSql SqlTranslator::Translate(const std::vector<Token>& tokens, db::Backend backend) {
    TranslatedSql out;
    Emitter em(tokens, backend, out.paramNames);
    out.sql = em.Emit({0, tokens.size()});
    return out;
}

}  // namespace sqlx
