#pragma once
// Pinyin initials of Chinese names for quick search, by the GB2312 level-1 code ranges.
#include <string>
#include <string_view>

// One character given as its GBK bytes: the upper-case initial ("A".."Z", no I, U or V) when it is a
// level-1 Chinese character; the character itself when its first byte is an ASCII letter or digit;
// otherwise empty.
std::string GetPinyinInitial(std::string_view gbkChar);

// Every character of a UTF-8 text by GetPinyinInitial, in lower case, concatenated ("张三" -> "zs").
std::string GetPinyinCode(std::string_view utf8Text);
