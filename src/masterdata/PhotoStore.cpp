/*
 * Maps a goods code to a file name in the program's photo folder, reads and writes that file, and
 * fetches the photo blob from the server through a parameterized select. Reading the cache,
 * fetching from the server and caching the result are separate calls. Each one rebuilds the path
 * through PhotoFolder, which creates the folder when it is missing.
 */
#include "masterdata/PhotoStore.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/AppPaths.h"
#include "dal/DalWeb.h"
#include "core/DataSet.h"
#include "core/Errors.h"

std::string PhotoFolder()
{
    const std::string folder = ProgramFolder() + "photo/";
    std::error_code ec;
    // The error_code overload keeps a failed create from throwing; a later open of a file in the
    // folder then fails instead.
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::string PhotoFileName(const std::string& code)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string name;
    for (size_t i = 0; i < code.size(); ++i) {
        const auto c = static_cast<unsigned char>(code[i]);
        const bool unsafe = c < 0x20 || c == 0x7f || c == '%' || c == '/' || c == '\\' || c == ':' ||
                            (i == 0 && c == '.');
        if (unsafe) {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 0x0f];
        } else {
            name += static_cast<char>(c);
        }
    }
    return name + ".jpg";
}

std::string PhotoCacheFile(const std::string& code)
{
    return PhotoFolder() + PhotoFileName(code);
}

bool ReadCachedPhoto(const std::string& code, std::string& bytes)
{
    std::ifstream in(PhotoCacheFile(code), std::ios::binary);
    // A missing or unopenable file is the no-cache case; only a read error after a successful open
    // throws.
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw EDumoError("Cannot read file \"" + PhotoCacheFile(code) + "\"");
    return true;
}

bool FetchPhoto(const std::string& code, std::string& bytes)
{
    TDataSet reply;
    reply.SetData(DalSelectSql(kPhotoSql, {{"@p1", code}}));
    // An inactive reply, a reply with no rows or one with no columns all count as no photo. The
    // blob is the first column of the first row.
    if (!reply.Active() || reply.IsEmpty() || reply.FieldCount() == 0) return false;
    reply.First();
    const Value blob = reply.Fields(0).AsValue();
    if (blob.AsBytes().size() <= 10) return false;
    bytes = blob.AsBytes();
    return true;
}

void CachePhoto(const std::string& code, const std::string& bytes)
{
    const std::string path = PhotoCacheFile(code);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream state checked after close covers both a failed open and a failed write, so either
    // one throws with the path.
    if (!out) throw EDumoError("Cannot write file \"" + path + "\"");
}
