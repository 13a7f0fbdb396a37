/*
 * Draws the digits of a captcha and returns them as a JPEG. Each digit takes one of three stroke
 * glyphs, is sized, slanted, turned and placed in its own slot, and then bent by one shared Wave.
 * Strokes are painted with soft edges onto a Canvas of double-valued RGB, over a gradient and
 * specks, and crossing curves and hooks are added last. The result is rounded to bytes and
 * compressed by JpegOfRgb. Every random value comes from libsodium, so both public entry points
 * call sodium_init before drawing anything.
 */
#include "server/accounts/Captcha.h"

#include <jpeglib.h>
#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace accounts {
namespace {

// A glyph is drawn as pen strokes in a box 1 wide and 1.5 high (y downwards); each digit has a few shapes,
// so the same digit never looks quite the same twice.
struct Point {
    // In Glyphs the coordinates are glyph units; after CaptchaJpeg places a glyph they are pixels.
    double x, y;
};
using Stroke = std::vector<Point>;
using Glyph = std::vector<Stroke>;

constexpr double kPi = 3.14159265358979323846;

// An elliptic arc from angle a0 to a1 (degrees, 0 = right, 90 = down).
Stroke Arc(double cx, double cy, double rx, double ry, double a0, double a1) {
    Stroke s;
    // One segment per 10 degrees, with at least 4: 0 to 360 gives 36 segments (37 points), and a
    // 30-degree arc gives 4. Angles may pass 360 or run backwards (200 to 450, 0 to -180), because
    // only their cosine and sine are used.
    const int n = std::max(4, static_cast<int>(std::abs(a1 - a0) / 10));
    for (int i = 0; i <= n; ++i) {
        const double a = (a0 + (a1 - a0) * i / n) * kPi / 180;
        s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return s;
}

// A quadratic curve from p0 to p2 pulled towards p1.
Stroke Curve(Point p0, Point p1, Point p2) {
    Stroke s;
    for (int i = 0; i <= 12; ++i) {
        // Takes 13 evenly spaced t values including both ends, so the curve starts exactly at p0
        // and ends at p2, where a joined stroke can carry on.
        const double t = i / 12.0, u = 1 - t;
        s.push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    return s;
}

Stroke Line(std::initializer_list<Point> points) { return Stroke(points); }

// Appends b to a (a stroke that goes on where the last one ended).
Stroke Join(Stroke a, const Stroke& b) {
    // Where two strokes meet, the shared point appears twice; Distance treats the resulting
    // zero-length segment as a single point, so the pen is unaffected.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Indexed by digit value, with three glyphs per digit. Each stroke of a glyph is drawn separately,
// which lets a glyph lift its pen. The function-local static is built once, on first use.
const std::vector<std::vector<Glyph>>& Glyphs() {
    static const std::vector<std::vector<Glyph>> glyphs = {
        {   // 0
            {Arc(0.5, 0.75, 0.45, 0.72, 0, 360)},
            {Arc(0.5, 0.75, 0.36, 0.7, -90, 270)},
            {Join(Join(Line({{0.1, 0.45}, {0.1, 1.05}}), Arc(0.5, 1.05, 0.4, 0.45, 180, 0)),
                  Join(Line({{0.9, 1.05}, {0.9, 0.45}}), Arc(0.5, 0.45, 0.4, 0.45, 0, -180)))},
        },
        {   // 1
            {Line({{0.2, 0.35}, {0.55, 0}, {0.55, 1.5}})},
            {Line({{0.2, 0.3}, {0.55, 0}, {0.55, 1.5}}), Line({{0.2, 1.5}, {0.9, 1.5}})},
            {Line({{0.42, 0.1}, {0.6, 0}, {0.5, 1.5}})},
        },
        {   // 2
            {Join(Arc(0.5, 0.42, 0.42, 0.42, 190, 375), Line({{0.05, 1.5}, {0.95, 1.5}}))},
            {Join(Join(Arc(0.5, 0.45, 0.4, 0.45, 200, 360), Curve({0.9, 0.45}, {0.85, 0.95}, {0.1, 1.45})),
                  Line({{0.1, 1.45}, {0.95, 1.45}}))},
            {Join(Arc(0.45, 0.4, 0.4, 0.4, 180, 380), Line({{0.1, 1.5}, {0.9, 1.4}}))},
        },
        {   // 3
            {Arc(0.5, 0.4, 0.38, 0.38, 200, 450), Arc(0.5, 1.1, 0.42, 0.4, -90, 160)},
            {Line({{0.1, 0}, {0.9, 0}, {0.45, 0.6}}), Arc(0.5, 1.05, 0.42, 0.45, -100, 160)},
            {Arc(0.45, 0.38, 0.4, 0.36, 210, 440), Arc(0.45, 1.08, 0.48, 0.42, -80, 150)},
        },
        {   // 4
            {Line({{0.7, 1.5}, {0.7, 0}, {0.05, 1.05}, {0.95, 1.05}})},
            {Line({{0.4, 0}, {0.05, 1.05}, {0.95, 1.05}}), Line({{0.7, 0.5}, {0.7, 1.5}})},
            {Line({{0.3, 0}, {0.1, 0.9}, {0.9, 0.9}}), Line({{0.65, 0.3}, {0.6, 1.5}})},
        },
        {   // 5
            {Join(Line({{0.9, 0}, {0.15, 0}, {0.1, 0.65}}), Arc(0.5, 1.05, 0.45, 0.45, -130, 150))},
            {Line({{0.9, 0.02}, {0.2, 0}}), Join(Line({{0.2, 0}, {0.15, 0.7}}), Arc(0.45, 1.05, 0.5, 0.45, -140, 140))},
            {Join(Line({{0.85, 0}, {0.25, 0.05}, {0.15, 0.6}}), Curve({0.15, 0.6}, {1.2, 0.5}, {0.1, 1.45}))},
        },
        {   // 6
            {Line({{0.8, 0}, {0.12, 1.0}}), Arc(0.5, 1.07, 0.42, 0.42, 0, 360)},
            {Curve({0.85, 0.05}, {0.05, 0.2}, {0.1, 1.05}), Arc(0.5, 1.07, 0.42, 0.42, 0, 360)},
            {Join(Curve({0.8, 0.1}, {0.1, 0.1}, {0.1, 1.1}), Arc(0.5, 1.1, 0.4, 0.38, 180, 520))},
        },
        {   // 7
            {Line({{0.05, 0}, {0.95, 0}, {0.35, 1.5}})},
            {Line({{0.05, 0}, {0.95, 0}, {0.35, 1.5}}), Line({{0.35, 0.75}, {0.85, 0.75}})},
            {Join(Line({{0.05, 0.1}, {0.05, 0}, {0.95, 0}}), Curve({0.95, 0}, {0.5, 0.6}, {0.45, 1.5}))},
        },
        {   // 8
            {Arc(0.5, 0.38, 0.33, 0.36, 0, 360), Arc(0.5, 1.1, 0.42, 0.4, 0, 360)},
            {Arc(0.5, 0.4, 0.3, 0.38, 0, 360), Arc(0.5, 1.12, 0.46, 0.37, 0, 360)},
            {Join(Curve({0.8, 0.15}, {0.1, -0.2}, {0.3, 0.55}), Join(Curve({0.3, 0.55}, {1.1, 1.1}, {0.5, 1.5}),
                  Join(Curve({0.5, 1.5}, {-0.1, 1.2}, {0.6, 0.7}), Curve({0.6, 0.7}, {1.0, 0.35}, {0.8, 0.15}))))},
        },
        {   // 9
            {Arc(0.5, 0.45, 0.42, 0.42, 0, 360), Line({{0.92, 0.45}, {0.6, 1.5}})},
            {Arc(0.5, 0.45, 0.42, 0.42, 0, 360), Curve({0.92, 0.45}, {0.9, 1.3}, {0.25, 1.45})},
            {Join(Arc(0.5, 0.42, 0.4, 0.38, 0, 360), Line({{0.9, 0.42}, {0.85, 1.5}}))},
        },
    };
    return glyphs;
}

constexpr int kWidth = 160, kHeight = 56;

// Maps 24 unbiased random bits to [lo, hi) in steps of (hi - lo) / 2^24; hi itself is never
// returned.
double Uniform(double lo, double hi) { return lo + (hi - lo) * (randombytes_uniform(1u << 24) / double(1u << 24)); }

struct Colour {
    double r, g, b;
};

// A dark colour of any hue, for the digits and the strokes drawn across them.
Colour Ink() {
    // Hue is in sextants (0 to 6). The value stays between 50 and 125 out of 255, so every ink is
    // dark against the 215–250 background.
    const double hue = Uniform(0, 6), sat = Uniform(0.3, 0.9), value = Uniform(50, 125);
    // HSV to RGB: each channel is V·(1 − S·clamp(min(k, 4 − k), 0, 1)) with k = (n + hue) mod 6.
    // For hue 0: red gets k = 5, so min is −1, clamped to 0, and red = V; green and blue get min =
    // 1 and equal V·(1 − S), giving a red.
    const auto part = [&](double n) {
        const double k = std::fmod(n + hue, 6.0);
        return value * (1 - sat * std::clamp(std::min(k, 4 - k), 0.0, 1.0));
    };
    return {part(5), part(3), part(1)};
}

class Canvas {
public:
    // Channels are kept as doubles so that repeated blending does not round until the final
    // conversion to bytes.
    Canvas() : rgb_(kWidth * kHeight * 3) {
        // A light background shading from one tint to another.
        const Colour a{Uniform(215, 250), Uniform(215, 250), Uniform(215, 250)};
        const Colour b{Uniform(215, 250), Uniform(215, 250), Uniform(215, 250)};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // t runs from 0 at the top left to (159 + 27.5) / 188 ≈ 0.99 at the bottom right,
                // so the tint shades diagonally.
                const double t = (x + y * 0.5) / (kWidth + kHeight * 0.5);
                // Alpha 1 replaces the zero-initialised pixel with the gradient colour.
                Put(x, y, {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}, 1);
            }
    }

    void Put(int x, int y, Colour c, double alpha) {
        // Points off the picture are ignored, so specks, strokes and bent digits may run past the
        // edges.
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || alpha <= 0) return;
        double* p = &rgb_[(y * kWidth + x) * 3];
        // Linear blend towards c: alpha 1 replaces the pixel, and 0.5 lands halfway.
        p[0] += (c.r - p[0]) * alpha;
        p[1] += (c.g - p[1]) * alpha;
        p[2] += (c.b - p[2]) * alpha;
    }

    // A pen stroke of the given width through the points, with soft edges.
    void Draw(const std::vector<Point>& points, double width, Colour c) {
        // An empty or single-point stroke draws nothing.
        if (points.size() < 2) return;
        const double half = width / 2;
        // The box around the points is widened by half the pen plus one pixel for the soft edge,
        // then clamped to the picture. Only pixels inside it are tested.
        const int x0 = std::max(0, static_cast<int>(std::floor(MinOf(points, &Point::x) - half - 1)));
        const int x1 = std::min(kWidth - 1, static_cast<int>(std::ceil(MaxOf(points, &Point::x) + half + 1)));
        const int y0 = std::max(0, static_cast<int>(std::floor(MinOf(points, &Point::y) - half - 1)));
        const int y1 = std::min(kHeight - 1, static_cast<int>(std::ceil(MaxOf(points, &Point::y) + half + 1)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                double d = 1e9;
                // Each pixel centre takes its distance to the nearest segment, so the cost is the
                // box area times the number of segments.
                for (size_t i = 1; i < points.size(); ++i) d = std::min(d, Distance({x + 0.5, y + 0.5}, points[i - 1], points[i]));
                // Coverage is 1 up to half − 0.5 from the line and falls to 0 at half + 0.5. For a
                // pen of 3: d ≤ 1 is full, d = 1.5 is half, and d ≥ 2 is untouched. Each pixel is
                // blended once per call, so overlapping segments of one stroke do not darken it
                // twice.
                Put(x, y, c, std::clamp(half + 0.5 - d, 0.0, 1.0));
            }
    }

    const std::vector<double>& rgb() const { return rgb_; }

private:
    static double MinOf(const std::vector<Point>& p, double Point::*m) {
        double v = 1e9;
        for (const Point& q : p) v = std::min(v, q.*m);
        return v;
    }
    static double MaxOf(const std::vector<Point>& p, double Point::*m) {
        double v = -1e9;
        for (const Point& q : p) v = std::max(v, q.*m);
        return v;
    }
    static double Distance(Point p, Point a, Point b) {
        const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
        // t projects p onto the segment. A zero-length segment gives t = 0, so the distance is
        // measured to a.
        double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
        // Clamping makes the distance run to the nearer end beyond the segment, which gives round
        // caps and joins.
        t = std::clamp(t, 0.0, 1.0);
        const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
        return std::sqrt(ex * ex + ey * ey);
    }
    std::vector<double> rgb_;
};

// The whole picture bends along two slow waves, digits and strokes alike.
struct Wave {
    // The x shift depends on y and the y shift on x, with amplitudes in pixels. A single Wave per
    // picture bends digits and crossing strokes alike.
    double ax = Uniform(1.5, 3), lx = Uniform(40, 70), px = Uniform(0, 2 * kPi);
    double ay = Uniform(3, 5.5), ly = Uniform(70, 120), py = Uniform(0, 2 * kPi);
    Point operator()(Point p) const {
        return {p.x + ax * std::sin(2 * kPi * p.y / lx + px), p.y + ay * std::sin(2 * kPi * p.x / ly + py)};
    }
};

// Short pieces of a stroke, each point bent by the wave.
std::vector<Point> Bent(const Stroke& s, const Wave& wave) {
    std::vector<Point> out;
    // Each segment is cut into pieces about 2 px long (at least one) so the wave can bend straight
    // lines. A 7 px segment gives n = 3 points, at t = 0, 1/3 and 2/3.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        const double len = std::hypot(s[i + 1].x - s[i].x, s[i + 1].y - s[i].y);
        const int n = std::max(1, static_cast<int>(len / 2));
        for (int k = 0; k < n; ++k) {
            const double t = double(k) / n;
            out.push_back(wave({s[i].x + (s[i + 1].x - s[i].x) * t, s[i].y + (s[i + 1].y - s[i].y) * t}));
        }
    }
    // The final point is added once at the end; an empty stroke yields no points.
    if (!s.empty()) out.push_back(wave(s.back()));
    return out;
}

Stroke RandomCurve(double x0, double x1, double yLo, double yHi) {
    // The pulling point may lie 15 px beyond the y range, so the curve bows more than its ends
    // alone allow.
    return Curve({x0, Uniform(yLo, yHi)}, {Uniform(x0, x1), Uniform(yLo - 15, yHi + 15)}, {x1, Uniform(yLo, yHi)});
}

}  // namespace

// rgb must hold width · height · 3 bytes. libjpeg allocates the output with malloc; it is copied
// into the string and then freed.
std::string JpegOfRgb(const std::vector<unsigned char>& rgb, int width, int height) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // out and outSize are filled in and grown by libjpeg, and hold the finished stream only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // JSAMPROW is not const, so the row pointer into the caller's buffer needs a const_cast;
        // the compressor only reads the rows.
        JSAMPROW row = const_cast<unsigned char*>(&rgb[cinfo.next_scanline * static_cast<size_t>(width) * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string jpeg(reinterpret_cast<const char*>(out), outSize);
    std::free(out);
    return jpeg;
}

std::string NewCaptchaText() {
    // The digits must come from libsodium's generator, which needs sodium_init first. Calls after
    // the first one return 1 and are harmless.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    std::string text;
    // randombytes_uniform(10) gives each digit with equal chance.
    for (int i = 0; i < kCaptchaLength; ++i) text.push_back(static_cast<char>('0' + randombytes_uniform(10)));
    return text;
}

std::string CaptchaJpeg(const std::string& digits) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    // Canvas and Wave draw random values as they are constructed, so sodium_init has to come
    // before them.
    Canvas pic;
    const Wave wave;
    // Specks of the digits' own darkness over the background.
    for (int i = 0; i < 260; ++i) {
        // Each speck is one pixel in an ink lifted by 60 per channel (at most 185) at partial
        // alpha, so it is about as dark as the digits' edges.
        const Colour c = Ink();
        pic.Put(static_cast<int>(randombytes_uniform(kWidth)), static_cast<int>(randombytes_uniform(kHeight)),
                {c.r + 60, c.g + 60, c.b + 60}, Uniform(0.4, 0.9));
    }
    // Each digit in a size, slant, turn, weight and colour of its own; the spacing varies, so that
    // neighbours may touch.
    const size_t n = std::min<size_t>(digits.size(), 8);
    double x = Uniform(6, 14);
    // Slots share the width left after the margins. With x = 10 and 5 digits: (160 − 20) / 5 = 28
    // px each. max(n, 1) keeps an empty text from dividing by zero.
    const double pitch = (kWidth - 2 * x) / std::max<size_t>(n, 1);
    for (size_t i = 0; i < n; ++i) {
        const int d = digits[i] - '0';
        // A non-digit is skipped without advancing x, so the next digit takes its slot.
        if (d < 0 || d > 9) continue;
        const auto& shapes = Glyphs()[static_cast<size_t>(d)];
        const Glyph& glyph = shapes[randombytes_uniform(static_cast<uint32_t>(shapes.size()))];
        const double w = Uniform(15, 21), h = Uniform(24, 32);
        const double turn = Uniform(-22, 22) * kPi / 180, shear = Uniform(-0.3, 0.3);
        const double cx = x + pitch / 2 + Uniform(-3, 3), cy = kHeight / 2.0 + Uniform(-5, 5);
        const double pen = Uniform(2.2, 3.4);
        const Colour ink = Ink();
        for (const Stroke& s : glyph) {
            Stroke placed;
            for (const Point& p : s) {
                // The glyph centre (0.5, 0.75) goes to the origin. x is scaled by w, and y by h /
                // 1.5, so the 1.5-high box becomes h pixels. Shear shifts x in proportion to
                // height to give a slant.
                const double gx = (p.x - 0.5) * w + (p.y - 0.75) * h / 1.5 * shear, gy = (p.y - 0.75) * h / 1.5;
                // Rotates by turn about the origin, then moves the glyph to its slot centre.
                placed.push_back({cx + gx * std::cos(turn) - gy * std::sin(turn), cy + gx * std::sin(turn) + gy * std::cos(turn)});
            }
            pic.Draw(Bent(placed, wave), pen, ink);
        }
        // Advancing 85–105 % of the pitch mostly pulls the digits together, so neighbours may
        // touch.
        x += pitch * Uniform(0.85, 1.05);
    }
    // Strokes as strong as the digits' across them, and short hooks of strokes among them.
    pic.Draw(Bent(RandomCurve(0, kWidth, 12, kHeight - 12), wave), Uniform(1.8, 2.4), Ink());
    pic.Draw(Bent(RandomCurve(0, kWidth, 12, kHeight - 12), wave), Uniform(1.2, 1.8), Ink());
    for (int i = 0; i < 4; ++i) {
        // Four short arcs, each 90–180 degrees, possibly elliptic, are placed at random among the
        // digits.
        const double cx = Uniform(8, kWidth - 8), cy = Uniform(10, kHeight - 10), r = Uniform(3, 6), a = Uniform(0, 360);
        pic.Draw(Bent(Arc(cx, cy, r, r * Uniform(0.6, 1.4), a, a + Uniform(90, 180)), wave), Uniform(1.4, 2.0), Ink());
    }

    std::vector<unsigned char> rgb(pic.rgb().size());
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(std::clamp(std::lround(pic.rgb()[i]), 0L, 255L));
    return JpegOfRgb(rgb, kWidth, kHeight);
}

}  // namespace accounts
