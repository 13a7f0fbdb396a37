#pragma once
// The picture code of the sign-up: digits drawn with noise into a small JPEG image.
#include <string>

namespace accounts {

inline constexpr int kCaptchaLength = 5;

// kCaptchaLength random digits.
std::string NewCaptchaText();
// The JPEG image of a text of digits.
std::string CaptchaJpeg(const std::string& digits);

}  // namespace accounts
