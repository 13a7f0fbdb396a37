#pragma once
// "dumoconfig.txt" beside the program: Name=Value lines, GBK text with CR LF on disk. Every read loads
// the whole file; every write loads, changes and saves it whole (a new file renamed over the old one).
#include <string>
#include <vector>

class TTextConfig {
public:
    static std::string FileName();
    static std::string GetStr(const std::string& name);
    static int GetInt(const std::string& name);          // 0 when missing or empty; EConvertError otherwise
    // Fills items with the comma list of name; leaves them unchanged when the file is missing.
    static void GetList(const std::string& name, std::vector<std::string>& items);
    static void SetStr(const std::string& name, const std::string& value);   // empty value: line removed
    static void AddToList(const std::string& name, const std::string& item);
};
