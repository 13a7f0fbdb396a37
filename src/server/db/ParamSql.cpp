/*
 * Rewrites the "@name" placeholders of SQL text into numbered ones and finds the value bound to
 * each. RewriteParams walks the text once, copying quoted texts and comments untouched, and
 * records each distinct lower-cased name in order of first use. MatchParams then lines the
 * caller's named values up with that list, so the backend can bind them by number.
 */
#include "server/db/ParamSql.h"

#include <cctype>
#include <strings.h>
#include <unordered_map>

namespace db {
namespace {

bool IsNameChar(char c) {
    // Bytes of 0x80 and above count as name bytes, so names written in UTF-8 stay whole.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

ParamSql RewriteParams(const std::string& sql, PlaceholderStyle style) {
    ParamSql out;
    out.text.reserve(sql.size() + 8);
    const size_t n = sql.size();
    size_t i = 0;
    auto copyQuoted = [&](char close) {
        out.text += sql[i++];
        while (i < n) {
            char c = sql[i++];
            out.text += c;
            if (c == close) {
                // A doubled closing quote is an escaped quote inside the text, so copying goes on
                // past it.
                if (i < n && sql[i] == close && close != ']') { out.text += sql[i++]; continue; }
                return;
            }
        }
    };
    while (i < n) {
        char c = sql[i];
        if (c == '\'' ) { copyQuoted('\''); continue; }
        if (c == '"') { copyQuoted('"'); continue; }
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            // The newline itself is left for the main loop to copy.
            size_t e = sql.find('\n', i);
            e = (e == std::string::npos) ? n : e;
            out.text.append(sql, i, e - i);
            i = e;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t e = sql.find("*/", i + 2);
            // An unclosed comment runs to the end of the text.
            e = (e == std::string::npos) ? n : e + 2;
            out.text.append(sql, i, e - i);
            i = e;
            continue;
        }
        if (c == '@') {
            if (i + 1 < n && sql[i + 1] == '@') {   // @@identity and the like: not a parameter
                out.text += "@@";
                i += 2;
                while (i < n && IsNameChar(sql[i])) out.text += sql[i++];
                continue;
            }
            size_t b = i + 1, e = b;
            while (e < n && IsNameChar(sql[e])) ++e;
            if (e > b) {
                std::string name = Lower(sql.substr(b, e - b));
                size_t idx = 0;
                while (idx < out.names.size() && out.names[idx] != name) ++idx;
                if (idx == out.names.size()) out.names.push_back(name);
                out.text += style == PlaceholderStyle::Question ? "?" : "$";
                out.text += std::to_string(idx + 1);
                i = e;
                continue;
            }
        }
        // A lone "@" with no name after it is copied as it stands.
        out.text += c;
        ++i;
    }
    return out;
}

std::vector<const Value*> MatchParams(const ParamSql& ps, const Params& params) {
    std::vector<const Value*> vals(ps.names.size(), nullptr);
    // Both paths take the first value given under a name and ignore values that no placeholder
    // names; the returned pointers point into params.
    if (params.size() > 32) {   // bulk statements: look names up instead of scanning
        std::unordered_map<std::string, const Value*> byName;
        for (const auto& [name, value] : params) {
            std::string n = Lower(name);
            // Caller names may carry a leading "@"; placeholder names never do.
            if (!n.empty() && n.front() == '@') n.erase(0, 1);
            byName.emplace(std::move(n), &value);
        }
        for (size_t k = 0; k < ps.names.size(); ++k) {
            auto it = byName.find(ps.names[k]);
            if (it == byName.end()) throw DbError(DbError::Kind::BadParameter, "参数 @" + ps.names[k] + " 没有值");
            vals[k] = it->second;
        }
        return vals;
    }
    for (size_t k = 0; k < ps.names.size(); ++k) {
        const std::string& want = ps.names[k];
        for (const auto& [name, value] : params) {
            std::string_view pn = name;
            if (!pn.empty() && pn.front() == '@') pn.remove_prefix(1);
            if (pn.size() == want.size() && strncasecmp(pn.data(), want.data(), want.size()) == 0) {
                vals[k] = &value;
                break;
            }
        }
        if (!vals[k]) throw DbError(DbError::Kind::BadParameter, "参数 @" + want + " 没有值");
    }
    return vals;
}

}  // namespace db
