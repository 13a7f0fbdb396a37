#include "server/accounts/Captcha.h"

#include <jpeglib.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace accounts {
namespace {

// Digits 0 to 9 on a 5 x 7 grid, one row a string, "#" set.
const char* const kGlyphs[10][7] = {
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

constexpr int kWidth = 130, kHeight = 44, kScale = 4;

uint32_t Random(uint32_t below) { return randombytes_uniform(below); }

struct Picture {
    std::vector<unsigned char> rgb = std::vector<unsigned char>(kWidth * kHeight * 3);
    void Set(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
        unsigned char* p = &rgb[(y * kWidth + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
};

}  // namespace

std::string NewCaptchaText() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    std::string text;
    for (int i = 0; i < kCaptchaLength; ++i) text.push_back(static_cast<char>('0' + Random(10)));
    return text;
}

std::string CaptchaJpeg(const std::string& digits) {
    Picture pic;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pic.Set(x, y, 0xf2, 0xf0, 0xe6);
    // Dots and lines of noise under and over the digits.
    for (int i = 0; i < 250; ++i)
        pic.Set(static_cast<int>(Random(kWidth)), static_cast<int>(Random(kHeight)), 0x80 + Random(0x60), 0x80, 0x90);
    for (size_t i = 0; i < digits.size() && i < 8; ++i) {
        const int d = digits[i] - '0';
        if (d < 0 || d > 9) continue;
        const int left = 8 + static_cast<int>(i) * 24 + static_cast<int>(Random(5));
        const int top = 4 + static_cast<int>(Random(8));
        const unsigned char r = static_cast<unsigned char>(0x20 + Random(0x60)), b = static_cast<unsigned char>(0x60 + Random(0x80));
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx)
                if (kGlyphs[d][gy][gx] == '#')
                    for (int sy = 0; sy < kScale; ++sy)
                        for (int sx = 0; sx < kScale - 1; ++sx)
                            pic.Set(left + gx * (kScale - 1) + sx + gy / 3, top + gy * kScale + sy, r, 0x30, b);
    }
    for (int line = 0; line < 3; ++line) {
        int y = static_cast<int>(Random(kHeight));
        for (int x = 0; x < kWidth; ++x) {
            if (Random(4) == 0) y += static_cast<int>(Random(3)) - 1;
            pic.Set(x, y, 0x70, 0x70, 0x70);
        }
    }

    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &pic.rgb[cinfo.next_scanline * kWidth * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string jpeg(reinterpret_cast<const char*>(out), outSize);
    std::free(out);
    return jpeg;
}

}  // namespace accounts
