/*
 * Turns goods criteria into a WHERE clause whose values are all bound as parameters, plus a join
 * of inventory when it is needed. SetCode splits the code criterion into either a prefix or an
 * exact list of codes. Where adds one condition for each criterion that is set, and JoinGoods adds
 * the "i" join only when brand, category, name or season reads the goods. SetCode clears the
 * earlier prefix and list, so call it before Where.
 */
#include "server/documents/GoodsFilter.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "server/http/Service.h"

namespace documents {

namespace {

// Backslash-escapes the LIKE wildcards and the backslash itself so the text matches literally
// under ESCAPE '\\'; "A_1" becomes "A\_1".
std::string Escaped(const std::string& s) {
    std::string out;
    for (char ch : s) {
        if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}

std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Reads "t1.cinvcode = '<code>' [or t1.cinvcode = '<code>' ...]"; false when the text has another shape.
bool ParseCodeList(const std::string& text, std::vector<std::string>& codes) {
    size_t i = 0;
    auto blanks = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    };
    auto word = [&](const char* w) {
        const size_t n = std::strlen(w);
        // i never passes text.size(), so this subtraction cannot wrap.
        if (text.size() - i < n || strncasecmp(text.c_str() + i, w, n) != 0) return false;
        i += n;
        return true;
    };
    for (;;) {
        blanks();
        if (!word("t1.cinvcode")) return false;
        blanks();
        if (!word("=")) return false;
        blanks();
        if (i >= text.size() || text[i] != '\'') return false;
        std::string code;
        for (++i;; ++i) {
            if (i >= text.size()) return false;
            if (text[i] == '\'') {
                // Two apostrophes in a row inside the quotes stand for one apostrophe in the code:
                // 'O''K' yields O'K.
                if (i + 1 < text.size() && text[i + 1] == '\'') { code += '\''; ++i; continue; }
                ++i;
                break;
            }
            code += text[i];
        }
        codes.push_back(code);
        blanks();
        if (i == text.size()) return true;
        if (!word("or")) return false;
        // "or" must be followed by whitespace, so a trailing "or" with nothing after it is
        // refused.
        if (i >= text.size() || !std::isspace(static_cast<unsigned char>(text[i]))) return false;
    }
}

}  // namespace

void GoodsFilter::SetCode(const std::string& criterion) {
    prefix_.clear();
    codes_.clear();
    const std::string t = Trimmed(criterion);
    if (t.empty()) return;
    // Text that starts with "t1." or holds an apostrophe or "=" must match the list shape exactly,
    // and any other text is taken as a code prefix.
    if (strncasecmp(t.c_str(), "t1.", 3) == 0 || t.find('\'') != std::string::npos || t.find('=') != std::string::npos) {
        if (!ParseCodeList(t, codes_)) throw svc::Refusal("货号条件格式不正确：" + t, 400);
        return;
    }
    prefix_ = t;
}

std::string GoodsFilter::JoinGoods(const char* rows) const {
    const bool needed = brand != 0 || (!category.empty() && category != "0") || !name.empty() ||
                        (!season.empty() && season != "所有季节");
    return needed ? std::string(" LEFT JOIN inventory i ON i.cInvCode = ") + rows + ".CInvCode" : std::string();
}

std::string GoodsFilter::Where(db::Params& p) const {
    std::string w = " WHERE 1 = 1";
    auto id = [&](int64_t v, const char* column, const char* param) {
        if (v == 0) return;
        w += std::string(" AND ") + column + " = @" + param;
        p.emplace_back(param, v);
    };
    id(store, "m.StoreId", "f_store");
    id(color, "m.ColorId", "f_color");
    id(brand, "i.BrandId", "f_brand");
    if (!category.empty() && category != "0") {
        w += " AND i.InventoryCId IN (SELECT a.InventoryCId FROM InventoryC a, InventoryC p WHERE p.InventoryCId = "
             "@f_cat AND a.CInvCCode LIKE p.CInvCCode || '%')";
        p.emplace_back("f_cat", category);
    }
    if (!prefix_.empty()) {
        w += " AND m.CInvCode LIKE @f_code ESCAPE '\\'";
        std::string pattern = Escaped(prefix_);
        pattern += '%';
        p.emplace_back("f_code", pattern);
    }
    if (!codes_.empty()) {
        std::string list;
        for (size_t k = 0; k < codes_.size(); ++k) {
            // Each code gets its own parameter, so two codes give "IN (@f_c0, @f_c1)" and no code
            // text enters the SQL itself.
            std::string n("f_c");
            n += std::to_string(k);
            list += (k ? ", @" : "@") + n;
            p.emplace_back(n, codes_[k]);
        }
        w += " AND m.CInvCode IN (" + list + ")";
    }
    if (!name.empty()) {
        w += " AND i.cInvName LIKE @f_name ESCAPE '\\'";
        std::string pattern(1, '%');
        pattern += Escaped(name);
        pattern += '%';
        p.emplace_back("f_name", pattern);
    }
    if (!season.empty() && season != "所有季节") {
        w += " AND i.cSeason = @f_season";
        p.emplace_back("f_season", season);
    }
    return w;
}

}  // namespace documents
