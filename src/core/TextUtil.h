#pragma once
// Small text helpers of the dataset and packet code (ASCII case folding, trimming, numbers).
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

// Characters of a UTF-8 text (bytes that begin a character).
inline int Utf8CharCount(std::string_view s)
{
    int n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

inline int CompareNoCase(std::string_view a, std::string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
        unsigned char y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

inline bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

inline bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlankChar(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlankChar(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal number with "." (optionally signed, with exponent); the whole text must be used.
inline bool ParseDouble(std::string_view s, double& out)
{
    s = TrimBlanks(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Shortest text that reads back to the same double, with "."; plain notation for the usual magnitudes.
inline void AppendDouble(std::string& out, double v)
{
    char buf[64];
    double a = std::fabs(v);
    std::to_chars_result r;
    if (a == 0.0 || (a >= 1e-6 && a < 1e15))
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    else
        r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

inline std::string FormatDouble(double v)
{
    std::string s;
    AppendDouble(s, v);
    return s;
}

// What a clerk reads: 15 significant digits, so sums such as 27.6 * 3 show as 82.8 and not with the last
// binary digit of the double; exponent notation only for very large or very small magnitudes.
inline std::string FormatDisplayDouble(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    return s == "-0" ? "0" : s;
}
