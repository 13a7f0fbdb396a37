#pragma once
// The picture code of the sign-up: digits of varied shapes, sizes, turns, spacing and colours, bent by a wave
// and crossed by strokes as strong as theirs, in a small JPEG image (160 x 56), so that a machine matching
// glyphs against templates cannot read it while a person can.
#include <string>
#include <vector>

namespace accounts {

inline constexpr int kCaptchaLength = 5;

// kCaptchaLength random digits.
std::string NewCaptchaText();
// The JPEG picture of a text of digits.
std::string CaptchaJpeg(const std::string& digits);
// A JPEG of an RGB picture: three bytes a pixel, rows from the top.
std::string JpegOfRgb(const std::vector<unsigned char>& rgb, int width, int height);

}  // namespace accounts
