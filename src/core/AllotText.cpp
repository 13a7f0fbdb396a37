#include "core/AllotText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace {

void Append(std::string& out, int v)
{
    char buf[16];
    out.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

void Append(std::string& out, double v)
{
    // Whole quantities (as most are) written as integers, the same text as the floating-point form below 100000
    // and several times faster.
    if (v >= 0 && v < 100000 && !std::signbit(v) && v == static_cast<double>(static_cast<int>(v)))
        return Append(out, static_cast<int>(v));
    char buf[32];
    // The shortest text that reads back the same. Appended by length: appending an iterator range goes through
    // the general replace, a third of the whole write.
    out.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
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

// A quantity: whole numbers (as most are) read as integers, exactly and several times faster than as floating
// point; any other through the floating-point reading.
double Quantity(std::string_view text)
{
    if (!text.empty() && text.size() <= 15 &&
        std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return static_cast<double>(Number<int64_t>(text));
    return Number<double>(text);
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
    // The sizes and the stores in the order first met, and each store's quantities by the place of their size. A
    // store's cells come together as a rule, their sizes in one order: the store of the cell before, and the
    // place after its size's, are tried before a look-up (a line of an order holds 2,000 cells).
    std::vector<int> sizes, stores;
    std::unordered_map<int, size_t> place, storeAt;
    std::vector<size_t> sizeOf(cells.size()), storeOf(cells.size());
    size_t lastSize = 0, lastStore = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const TAllotCell& c = cells[i];
        const size_t next = lastSize + 1;
        if (i > 0 && next < sizes.size() && sizes[next] == c.SizeId)
            lastSize = next;
        else if (!(i > 0 && sizes[lastSize] == c.SizeId))
            lastSize = place.try_emplace(c.SizeId, sizes.size()).first->second;
        if (lastSize == sizes.size()) sizes.push_back(c.SizeId);
        if (i == 0 || stores[lastStore] != c.StoreId) {
            lastStore = storeAt.try_emplace(c.StoreId, stores.size()).first->second;
            if (lastStore == stores.size()) stores.push_back(c.StoreId);
        }
        sizeOf[i] = lastSize;
        storeOf[i] = lastStore;
    }
    std::vector<const double*> grid(stores.size() * sizes.size(), nullptr);
    for (size_t i = 0; i < cells.size(); ++i) grid[storeOf[i] * sizes.size() + sizeOf[i]] = &cells[i].Num;
    std::string out;
    out.reserve(16 + stores.size() * (8 + 3 * sizes.size()));
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (i) out.push_back(',');
        Append(out, sizes[i]);
    }
    out.push_back('|');
    for (size_t s = 0; s < stores.size(); ++s) {
        if (s) out.push_back(';');
        Append(out, stores[s]);
        out.push_back(':');
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (i) out.push_back(',');
            if (const double* n = grid[s * sizes.size() + i]) Append(out, *n);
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
    std::string_view rest = text.substr(bar + 1);
    if (rest.empty()) return cells;
    cells.reserve((static_cast<size_t>(std::count(rest.begin(), rest.end(), ';')) + 1) * sizes.size());
    // Each store's entry "<store>:<qty>,<qty>,..." in turn, read in place.
    for (;;) {
        const size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos) Bad();
        const int store = Number<int>(entry.substr(0, colon));
        const std::string_view nums = entry.substr(colon + 1);
        for (size_t begin = 0, i = 0; !nums.empty(); ++i) {
            if (i == sizes.size()) Bad();
            const size_t comma = nums.find(',', begin);
            const std::string_view num = nums.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin);
            if (!num.empty()) {
                const double n = Quantity(num);
                if (!std::isfinite(n)) Bad();
                cells.push_back({store, sizes[i], n});
            }
            if (comma == std::string_view::npos) break;
            begin = comma + 1;
        }
        if (end == std::string_view::npos) return cells;
        rest = rest.substr(end + 1);
    }
}
