// The sign-up's picture code against a simple reading machine: the picture cut into five glyphs by the ink in
// its columns, each glyph scaled to a small grid and matched against the glyphs of labelled pictures.
// Such a matcher read the block digits the service drew before; it must fail on most codes drawn now.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "server/accounts/Captcha.h"

namespace {

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

// Decodes a JPEG held in memory with libjpeg's default error handler, so any decoding error goes
// to that handler rather than to the caller.
Image DecodeJpeg(const std::string& jpeg) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Set after the header is read and before decompression starts, which is when libjpeg fixes
    // the output format; asking for RGB makes every picture come back with three channels,
    // whatever its stored colour space.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    Image img;
    img.w = static_cast<int>(cinfo.output_width);
    img.h = static_cast<int>(cinfo.output_height);
    img.rgb.resize(static_cast<size_t>(img.w * img.h * 3));
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each call reads one row straight into its place in the buffer, and jpeg_read_scanlines
        // advances output_scanline, which ends the loop.
        JSAMPROW row = &img.rgb[cinfo.output_scanline * static_cast<size_t>(img.w) * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return img;
}

// One generator per process, seeded once from std::random_device and shared by every draw, so each
// run of the test sees different codes and noise.
std::mt19937& Rng() {
    static std::mt19937 rng{std::random_device{}()};
    return rng;
}
// Uniform in [0, n - 1]; n must be at least 1. For example, Below(10) gives 0 to 9.
int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Rng()); }

std::string RandomDigits() {
    std::string s;
    for (int i = 0; i < accounts::kCaptchaLength; ++i) s.push_back(static_cast<char>('0' + Below(10)));
    return s;
}

// The picture code as the service drew it before: 5 x 7 block digits at nearly fixed places, dots and thin
// grey lines of noise.
std::string BlockDigitsJpeg(const std::string& digits) {
    // One row of strings per digit: seven rows of five characters, where '#' marks an inked cell.
    static const char* const kGlyphs[10][7] = {
        {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "},
        {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},
        {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"},
        {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "},
        {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "},
        {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "},
        {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "},
        {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "},
        {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "},
        {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "},
    };
    Image img{130, 44, std::vector<unsigned char>(130 * 44 * 3)};
    // Writes outside the picture are dropped, which lets jittered glyphs and wandering lines run
    // past an edge without bounds checks at the call sites.
    const auto set = [&](int x, int y, int r, int g, int b) {
        if (x < 0 || y < 0 || x >= img.w || y >= img.h) return;
        unsigned char* p = &img.rgb[static_cast<size_t>((y * img.w + x) * 3)];
        p[0] = static_cast<unsigned char>(r);
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(b);
    };
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) set(x, y, 0xf2, 0xf0, 0xe6);
    for (int i = 0; i < 250; ++i) set(Below(img.w), Below(img.h), 0x80 + Below(0x60), 0x80, 0x90);
    for (size_t i = 0; i < digits.size(); ++i) {
        const int d = digits[i] - '0';
        // Digit i starts 8 + 24i pixels from the left plus up to 4 of jitter, and 4 pixels down
        // plus up to 7. For i = 4, left is 104 to 108. The glyph is 15 wide plus a lean of up to
        // 2, so it ends by column 124 of 130. It is 28 tall, so it ends by row 39 of 44.
        const int left = 8 + static_cast<int>(i) * 24 + Below(5), top = 4 + Below(8);
        const int r = 0x20 + Below(0x60), b = 0x60 + Below(0x80);
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx)
                if (kGlyphs[d][gy][gx] == '#')
                    for (int sy = 0; sy < 4; ++sy)
                        for (int sx = 0; sx < 3; ++sx) set(left + gx * 3 + sx + gy / 3, top + gy * 4 + sy, r, 0x30, b);
    }
    for (int line = 0; line < 3; ++line) {
        int y = Below(img.h);
        for (int x = 0; x < img.w; ++x) {
            // A random walk: in each column there is a one-in-four chance that y moves by -1, 0 or
            // +1. The line may leave the picture, and those pixels are dropped.
            if (Below(4) == 0) y += Below(3) - 1;
            set(x, y, 0x70, 0x70, 0x70);
        }
    }
    // Encoded by the service's own encoder, so both kinds of picture pass through the same JPEG
    // step before the matcher sees them.
    return accounts::JpegOfRgb(img.rgb, img.w, img.h);
}

// Nearest-neighbour reading over every learnt glyph. Until Learn has stored templates, Read yields
// '?' for each glyph it cuts.
class TemplateMatcher {
public:
    static constexpr int kCols = 10, kRows = 14;
    using Cells = std::array<double, kCols * kRows>;

    void Learn(const std::string& jpeg, const std::string& text) {
        const std::vector<Cells> glyphs = Glyphs(DecodeJpeg(jpeg));
        // A picture that does not cut into exactly as many glyphs as its text has characters is
        // skipped whole, so no label lands on the wrong glyph.
        if (glyphs.size() != text.size()) return;
        for (size_t i = 0; i < glyphs.size(); ++i) templates_.emplace_back(text[i] - '0', glyphs[i]);
    }

    // Returns one character per glyph, or an empty string when the picture does not cut into
    // kCaptchaLength glyphs.
    std::string Read(const std::string& jpeg) const {
        std::string text;
        for (const Cells& g : Glyphs(DecodeJpeg(jpeg))) {
            int best = -1;
            double bestDistance = 0;
            for (const auto& [d, t] : templates_) {
                double distance = 0;
                for (size_t k = 0; k < g.size(); ++k) distance += (g[k] - t[k]) * (g[k] - t[k]);
                // Squared distance over all cells; strict < means that on a tie the earlier
                // template wins.
                if (best < 0 || distance < bestDistance) best = d, bestDistance = distance;
            }
            text.push_back(best < 0 ? '?' : static_cast<char>('0' + best));
        }
        return text;
    }

private:
    // Ink: darker than Otsu's threshold of the picture's brightness, thin lines (one or two pixels) opened away.
    static std::vector<std::vector<bool>> Ink(const Image& img) {
        std::vector<int> lum(static_cast<size_t>(img.w * img.h));
        std::array<int, 256> hist{};
        for (size_t i = 0; i < lum.size(); ++i) {
            const unsigned char* p = &img.rgb[i * 3];
            // Integer luma with the usual 0.299, 0.587 and 0.114 weights scaled by 1000, which
            // keeps it in 0 to 255 for the histogram.
            lum[i] = (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
            ++hist[static_cast<size_t>(lum[i])];
        }
        double sumAll = 0;
        for (int t = 0; t < 256; ++t) sumAll += t * hist[static_cast<size_t>(t)];
        double sumBelow = 0, bestVariance = -1;
        int below = 0, threshold = 128;
        // Otsu's search: pixels at or below t form one class, and below * above * (m0 - m1)^2 is
        // their between-class variance without normalising, which has the same maximum. Strict >
        // keeps the lowest t on ties. A picture of one brightness skips every t and keeps 128.
        for (int t = 0; t < 256; ++t) {
            below += hist[static_cast<size_t>(t)];
            sumBelow += t * hist[static_cast<size_t>(t)];
            const int above = static_cast<int>(lum.size()) - below;
            if (below == 0 || above == 0) continue;
            const double m0 = sumBelow / below, m1 = (sumAll - sumBelow) / above;
            const double variance = double(below) * above * (m0 - m1) * (m0 - m1);
            if (variance > bestVariance) bestVariance = variance, threshold = t;
        }
        std::vector<std::vector<bool>> raw(static_cast<size_t>(img.h), std::vector<bool>(static_cast<size_t>(img.w)));
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) raw[y][x] = lum[static_cast<size_t>(y * img.w + x)] <= threshold;
        const auto at = [&](const std::vector<std::vector<bool>>& m, int x, int y) {
            return x >= 0 && y >= 0 && x < img.w && y < img.h && m[y][x];
        };
        // Erosion by a 2 x 2 square anchored at its top-left, then dilation by the mirrored
        // square. Only pixels covered by a full 2 x 2 square of ink survive, so one-pixel lines
        // and specks vanish while 3 x 4 blocks keep their shape.
        auto eroded = raw, opened = raw;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                eroded[y][x] = at(raw, x, y) && at(raw, x + 1, y) && at(raw, x, y + 1) && at(raw, x + 1, y + 1);
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                opened[y][x] = at(eroded, x, y) || at(eroded, x - 1, y) || at(eroded, x, y - 1) || at(eroded, x - 1, y - 1);
        return opened;
    }

    // Five glyphs cut where the columns hold no ink (runs too close merged, too wide split at their thinnest
    // column); nothing when the picture does not give five.
    static std::vector<Cells> Glyphs(const Image& img) {
        const auto ink = Ink(img);
        std::vector<int> column(static_cast<size_t>(img.w));
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) column[x] += ink[y][x];
        std::vector<std::pair<int, int>> runs;   // [begin, end)
        for (int x = 0; x < img.w;) {
            if (column[x] == 0) { ++x; continue; }
            int end = x, mass = 0;
            while (end < img.w && column[end] > 0) mass += column[end++];
            // Runs with fewer than 20 ink pixels in all are dropped as leftover specks.
            if (mass >= 20) runs.emplace_back(x, end);
            x = end;
        }
        const size_t n = accounts::kCaptchaLength;
        // Repeatedly joins the two neighbouring runs with the smallest gap between them; the gap
        // columns become part of the joined run.
        while (runs.size() > n) {
            size_t closest = 0;
            for (size_t i = 1; i + 1 < runs.size(); ++i)
                if (runs[i + 1].first - runs[i].second < runs[closest + 1].first - runs[closest].second) closest = i;
            runs[closest].second = runs[closest + 1].second;
            runs.erase(runs.begin() + static_cast<long>(closest) + 1);
        }
        while (!runs.empty() && runs.size() < n) {
            size_t widest = 0;
            for (size_t i = 1; i < runs.size(); ++i)
                if (runs[i].second - runs[i].first > runs[widest].second - runs[widest].first) widest = i;
            const auto [b, e] = runs[widest];
            if (e - b < 6) break;
            // The split point is the column with the least ink in the middle half of the run. For
            // [40, 80) the search covers 50 to 69, and ties keep the leftmost column. Runs
            // narrower than 6 columns are never split, which stops the loop.
            int cut = b + (e - b) / 4;
            for (int x = cut; x < b + 3 * (e - b) / 4; ++x)
                if (column[x] < column[cut]) cut = x;
            runs[widest].second = cut;
            runs.insert(runs.begin() + static_cast<long>(widest) + 1, {cut, e});
        }
        std::vector<Cells> glyphs;
        if (runs.size() != n) return glyphs;
        for (const auto& [b, e] : runs) {
            // The glyph's rows: the longest band of rows with ink (specks above or below left out).
            int top = img.h, bottom = -1;
            for (int y = 0; y < img.h;) {
                const auto inked = [&, b = b, e = e](int row) {
                    for (int x = b; x < e; ++x)
                        if (ink[row][x]) return true;
                    return false;
                };
                if (!inked(y)) { ++y; continue; }
                int end = y;
                while (end < img.h && (inked(end) || (end + 1 < img.h && inked(end + 1)))) ++end;
                // The first band always wins, because the starting length bottom + 1 - top is -h.
                // After that a band must be strictly longer, so ties keep the upper band.
                if (end - y > bottom + 1 - top) top = y, bottom = end - 1;
                y = end;
            }
            Cells cells{};
            // A glyph without an inked row makes the whole picture yield no glyphs.
            if (bottom < top) return {};
            // Cell size in pixels. For a glyph 17 wide and 28 tall, cw = 1.7 and ch = 2.0.
            const double cw = double(e - b) / kCols, ch = double(bottom + 1 - top) / kRows;
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kCols; ++c) {
                    int on = 0, all = 0;
                    // Cells run from the floor of their start to roughly the ceiling of their end,
                    // so neighbours may share an edge pixel and no pixel is missed. With cw = 1.7,
                    // cell 0 covers columns 0 to 1 and cell 1 covers columns 1 to 3.
                    for (int y = top + static_cast<int>(r * ch); y < top + static_cast<int>((r + 1) * ch + 0.999); ++y)
                        for (int x = b + static_cast<int>(c * cw); x < b + static_cast<int>((c + 1) * cw + 0.999); ++x) {
                            if (y > bottom || x >= e) continue;
                            ++all;
                            on += ink[y][x];
                        }
                    // Fraction of ink in the cell; a cell that covered no pixel counts as empty.
                    cells[static_cast<size_t>(r * kCols + c)] = all ? double(on) / all : 0;
                }
            glyphs.push_back(cells);
        }
        return glyphs;
    }

    // Up to kCaptchaLength entries per learnt picture, all kept, with no averaging per digit.
    std::vector<std::pair<int, Cells>> templates_;   // every labelled glyph, by its digit
};

struct Score {
    // codes and read count whole codes; digits and digitsRead compare position by position.
    int codes = 0, read = 0, digits = 0, digitsRead = 0;
};

// The glyphs of 300 labelled pictures are the templates; 200 other pictures are read.
template <class Draw>
Score Measure(Draw draw) {
    // A fresh matcher for each drawer, so templates of one drawing style never read the other.
    TemplateMatcher matcher;
    for (int i = 0; i < 300; ++i) {
        const std::string text = RandomDigits();
        matcher.Learn(draw(text), text);
    }
    Score s;
    for (int i = 0; i < 200; ++i) {
        const std::string text = RandomDigits();
        const std::string read = matcher.Read(draw(text));
        ++s.codes;
        s.read += read == text;
        for (size_t k = 0; k < text.size(); ++k) {
            ++s.digits;
            // A short or empty reading counts its missing positions as misses.
            s.digitsRead += k < read.size() && read[k] == text[k];
        }
    }
    return s;
}

TEST(PictureCode, ASimpleTemplateMatcherReadsFewCodes) {
    // The matcher is able: it reads nearly every code of the block digits drawn before.
    const Score before = Measure(BlockDigitsJpeg);
    const Score now = Measure([](const std::string& text) { return accounts::CaptchaJpeg(text); });
    std::cout << "codes read by the matcher: block digits " << before.read << " of " << before.codes << " ("
              << before.digitsRead << " of " << before.digits << " digits); picture codes now " << now.read << " of "
              << now.codes << " (" << now.digitsRead << " of " << now.digits << " digits)\n";
    // With 200 codes: at least 180 read before, at most 20 now.
    EXPECT_GE(before.read, before.codes * 9 / 10);
    EXPECT_LE(now.read, now.codes / 10);
    // Only when the variable names a directory are eight current pictures written there, each
    // named after its code; a file that cannot be opened is skipped.
    if (const char* dir = std::getenv("DUMO_CAPTCHA_SAMPLES")) {   // a few pictures to look at
        for (int i = 0; i < 8; ++i) {
            const std::string text = RandomDigits();
            // As the window shows it, in a plain picture format (PPM).
            const Image img = DecodeJpeg(accounts::CaptchaJpeg(text));
            if (FILE* f = std::fopen((std::string(dir) + "/" + text + ".ppm").c_str(), "wb")) {
                // The P6 header gives width, height and a maximum of 255. The raw RGB rows that
                // follow match Image's layout byte for byte.
                std::fprintf(f, "P6\n%d %d\n255\n", img.w, img.h);
                std::fwrite(img.rgb.data(), 1, img.rgb.size(), f);
                std::fclose(f);
            }
        }
    }
}

}  // namespace
