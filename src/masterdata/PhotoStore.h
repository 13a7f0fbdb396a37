#pragma once
// The goods photos as the client keeps them: one JPEG per goods code on the server (table winbg), cached as a
// file in the program's "photo" folder. A cached file is used as it is; the server is asked only without one.
#include <string>

// The program's folder + "photo/", created when missing.
std::string PhotoFolder();
// The cache file's name for a goods code: the code with every character that could leave the folder or
// break the name (%, path separators, ":", control characters, a leading ".") written as %XX, + ".jpg".
std::string PhotoFileName(const std::string& code);
std::string PhotoCacheFile(const std::string& code);

// The cached bytes of the code's photo; false when there is no cache file.
bool ReadCachedPhoto(const std::string& code, std::string& bytes);
// The stored bytes from the server; false when there is no photo (a blob of 10 bytes or fewer counts as none).
bool FetchPhoto(const std::string& code, std::string& bytes);
// The bytes as the code's cache file, replacing an older one.
void CachePhoto(const std::string& code, const std::string& bytes);

inline constexpr const char* kPhotoSql = "select bmpimage from winbg where name=@p1";
