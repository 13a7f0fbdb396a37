/*
 * Answers the client's update check from a folder of published packages and hands those packages
 * out. Post rereads the published settings on every request, so a newly published build is seen at
 * once, and compares it with the build the client posts. Get serves a package by plain file name
 * from that folder. A published package name that is not a plain file name turns the published
 * build into -1, so no client is offered it.
 */
#include "server/update/UpdateRoutes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/Codec.h"
#include "core/IniFile.h"
#include "server/wire/AsciiCase.h"

namespace svc {
namespace {

Answer Text(std::string text) { return {200, std::move(text), false, "text/plain; charset=UTF-8"}; }
Answer NotFound(const std::string& path) { return {404, "未知的服务路径：" + path, true}; }

// The build number of a form body "version=85" (other fields ignored); -1 when it is missing.
long PostedVersion(const std::string& body) {
    // Fields are split at '&'; using <= lets an empty body or a trailing '&' give one empty field,
    // and start = end + 1 then passes the end to stop the loop.
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string field = body.substr(start, end - start);
        if (field.rfind("version=", 0) == 0) {
            const std::string digits = UrlDecode(field.substr(8));
            char* stop = nullptr;
            const long v = std::strtol(digits.c_str(), &stop, 10);
            // "version=" with no digits, or with trailing text such as "85x", gives -1 rather than
            // a partial number.
            return (!digits.empty() && stop && *stop == '\0') ? v : -1;
        }
        start = end + 1;
    }
    return -1;
}

// A package is named by the publishing tool: a plain file name, never a path.
bool IsPlainFileName(const std::string& name) {
    // A leading dot also rules out hidden files as well as "." and "..".
    if (name.empty() || name == "." || name == ".." || name.front() == '.') return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

// Only a regular file of the folder itself is handed out: a symbolic link (wherever it points), a folder, a pipe
// or a device is not. The name is opened without following a link and then asked what it is.
bool ReadRegularFile(const std::string& path, std::string& bytes) {
    // O_NONBLOCK keeps the open from waiting on a pipe before fstat rejects it, and O_NOFOLLOW
    // makes the open fail when the name is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (ok && got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            // A read of zero bytes, from a file that shrank after fstat, fails the whole read, so
            // a short copy is never sent.
            ok = n > 0;
            if (ok) got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

struct Published {
    long build = -1;
    std::string package;
    bool mandatory = false;
};

Published ReadPublished(const std::string& folder) {
    Published p;
    const std::string ini = folder + "/" + kPublishedUpdateFile;
    if (!FileExists(ini)) return p;
    const TIniFile file(ini);
    p.build = file.ReadInteger("update", "build", -1);
    p.package = file.ReadString("update", "package", "");
    p.mandatory = file.ReadInteger("update", "mandatory", 0) != 0;
    if (!IsPlainFileName(p.package)) p.build = -1;
    return p;
}

}  // namespace

UpdateRoutes::UpdateRoutes(std::string folder, std::string linkBase)
    : folder_(std::move(folder)), linkBase_(std::move(linkBase)) {}

bool UpdateRoutes::Handles(const std::string& path) const {
    // A path shorter than 8 bytes stays whole after substr and so never matches.
    return wire::EqualsNoCase(std::string_view(path).substr(0, 8), "/update/");
}

Answer UpdateRoutes::Post(const std::string& path, const std::string& body) const {
    const bool askUrl = wire::EqualsNoCase(path, kUpdateUrlPath);
    if (!askUrl && !wire::EqualsNoCase(path, kMustUpdatePath)) return NotFound(path);
    const Published p = ReadPublished(folder_);
    const long version = PostedVersion(body);
    // Both builds must be known and the published one strictly higher: published 86 against posted
    // 85 offers the link, while posted 86 answers "noupdate".
    const bool newer = p.build >= 0 && version >= 0 && p.build > version;
    if (askUrl) return Text(newer ? linkBase_ + kUpdatePackagesPath + p.package : "noupdate");
    return Text(newer && p.mandatory ? "1" : "");
}

Answer UpdateRoutes::Get(const std::string& path) const {
    const std::string prefix = kUpdatePackagesPath;
    if (!wire::EqualsNoCase(std::string_view(path).substr(0, prefix.size()), prefix)) return NotFound(path);
    const std::string name = UrlDecode(path.substr(prefix.size()));
    // The settings file lives in the same folder, so it is refused by name.
    if (!IsPlainFileName(name) || name == kPublishedUpdateFile) return NotFound(path);
    std::string bytes;
    if (!ReadRegularFile(folder_ + "/" + name, bytes)) return NotFound(path);
    return {200, std::move(bytes), false, "application/octet-stream"};
}

}  // namespace svc
