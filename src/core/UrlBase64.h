#pragma once
// Request bodies are URL-encoded base64: both undone in one pass into one buffer.
#include <string>
#include <string_view>

// Base64Decode(UrlDecode(text)); EConvertError where either would raise it.
std::string Base64DecodeUrlEncoded(std::string_view text);
