#include "core/AllotText.h"

#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>

namespace {

void Append(std::string& out, int v)
{
    char buf[16];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void Append(std::string& out, double v)
{
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);   // shortest text that reads back the same
}

[[noreturn]] void Bad() { throw std::invalid_argument("allocation text"); }

template <class T>
T Number(std::string_view text)
{
    T v{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) Bad();
    return v;
}

// The parts of `text` between `sep`s, an empty text having none.
std::vector<std::string_view> Split(std::string_view text, char sep)
{
    std::vector<std::string_view> parts;
    if (text.empty()) return parts;
    for (size_t begin = 0;;) {
        const size_t end = text.find(sep, begin);
        parts.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) return parts;
        begin = end + 1;
    }
}

}  // namespace

std::string WriteAllotText(const std::vector<TAllotCell>& cells)
{
    std::map<int, size_t> place;   // size id -> its place, in the order first met
    std::vector<int> sizes;
    std::vector<std::pair<int, std::vector<const double*>>> stores;   // in the order first met
    std::map<int, size_t> storeAt;
    for (const TAllotCell& c : cells)
        if (place.emplace(c.SizeId, sizes.size()).second) sizes.push_back(c.SizeId);
    for (const TAllotCell& c : cells) {
        const auto [at, added] = storeAt.emplace(c.StoreId, stores.size());
        if (added) stores.emplace_back(c.StoreId, std::vector<const double*>(sizes.size(), nullptr));
        stores[at->second].second[place[c.SizeId]] = &c.Num;
    }
    std::string out;
    out.reserve(16 + stores.size() * (8 + 3 * sizes.size()));
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (i) out.push_back(',');
        Append(out, sizes[i]);
    }
    out.push_back('|');
    for (size_t s = 0; s < stores.size(); ++s) {
        if (s) out.push_back(';');
        Append(out, stores[s].first);
        out.push_back(':');
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (i) out.push_back(',');
            if (const double* n = stores[s].second[i]) Append(out, *n);
        }
    }
    return out;
}

std::vector<TAllotCell> ReadAllotText(std::string_view text)
{
    const size_t bar = text.find('|');
    if (bar == std::string_view::npos) Bad();
    std::vector<int> sizes;
    for (std::string_view s : Split(text.substr(0, bar), ',')) sizes.push_back(Number<int>(s));
    std::vector<TAllotCell> cells;
    for (std::string_view entry : Split(text.substr(bar + 1), ';')) {
        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos) Bad();
        const int store = Number<int>(entry.substr(0, colon));
        const std::vector<std::string_view> nums = Split(entry.substr(colon + 1), ',');
        if (nums.size() > sizes.size()) Bad();
        for (size_t i = 0; i < nums.size(); ++i) {
            if (nums[i].empty()) continue;
            const double n = Number<double>(nums[i]);
            if (!std::isfinite(n)) Bad();
            cells.push_back({store, sizes[i], n});
        }
    }
    return cells;
}
