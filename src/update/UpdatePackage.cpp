/*
 * Builds, signs, verifies and unpacks update packages. A package is a zip archive followed by an
 * 8-byte marker and a detached libsodium signature over the archive bytes: SignPackage builds it
 * and VerifyPackage takes it apart. UnpackPackage reads the file, verifies it and checks every
 * entry name, and only then opens the archive again to write files. If a later entry fails, it
 * removes the files it already wrote. MakeArchive and MakeUpdateKeyPair serve the publisher,
 * producing the archive and the hex keys that SignPackage and VerifyPackage take.
 */
#include "update/UpdatePackage.h"

#include <sodium.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "core/Errors.h"
#include "core/IniFile.h"
#include "update/SafePath.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMarkerBytes = 8;
// The trailer is the marker plus crypto_sign_BYTES (64) of signature, so a package needs at least
// 72 bytes.
constexpr size_t kTrailerBytes = kMarkerBytes + crypto_sign_BYTES;

void InitSodium()
{
    // The static runs sodium_init once per process; a negative result means the library is
    // unusable, and every later call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium cannot be initialised");
}

std::string ToHex(const unsigned char* bytes, size_t n)
{
    // sodium_bin2hex writes a terminating NUL, hence the extra byte, which resize then cuts off.
    std::string hex(n * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, n);
    hex.resize(n * 2);
    return hex;
}

bool FromHex(const std::string& hex, unsigned char* out, size_t n)
{
    size_t len = 0;
    // The exact length is required and no separators are skipped. A 32-byte public key, for
    // example, needs exactly 64 hex digits; anything else is refused.
    return hex.size() == n * 2 &&
           sodium_hex2bin(out, n, hex.data(), hex.size(), nullptr, &len, nullptr) == 0 && len == n;
}

TPackageResult Fail(TPackageCheck check, std::string detail = {})
{
    TPackageResult r;
    r.Check = check;
    r.Detail = std::move(detail);
    return r;
}

struct ZipCloser {
    // zip_discard closes without writing anything back, which fits archives that are only read.
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

ZipPtr OpenArchive(const std::string& archive)
{
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 libzip does not own the bytes, so archive must outlive the returned handle.
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (!source)
        return nullptr;
    zip_t* z = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // Ownership of the source passes to the archive only on success; otherwise it is freed here.
    if (!z)
        zip_source_free(source);
    zip_error_fini(&error);
    return ZipPtr(z);
}

bool ReadEntry(zip_t* z, zip_uint64_t index, std::string& bytes)
{
    zip_stat_t st;
    // An entry whose size is not known is refused.
    if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return false;
    zip_file_t* f = zip_fopen_index(z, index, 0);
    if (!f)
        return false;
    bytes.assign(st.size, '\0');
    // Empty entries skip the read; the result is true only when every byte arrived.
    const zip_int64_t n = st.size ? zip_fread(f, bytes.data(), st.size) : 0;
    zip_fclose(f);
    return n == static_cast<zip_int64_t>(st.size);
}

}  // namespace

TUpdateKeyPair MakeUpdateKeyPair()
{
    InitSodium();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    TUpdateKeyPair pair{ToHex(pk, sizeof pk), ToHex(sk, sizeof sk)};
    // The secret bytes are wiped once they are copied into hex.
    sodium_memzero(sk, sizeof sk);
    return pair;
}

std::string SignPackage(const std::string& archive, const std::string& secretHex)
{
    InitSodium();
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    if (!FromHex(secretHex, sk, sizeof sk))
        throw EDumoError("签名密钥格式不正确");
    unsigned char sig[crypto_sign_BYTES];
    // The signature covers the archive alone, not the marker.
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(archive.data()), archive.size(), sk);
    sodium_memzero(sk, sizeof sk);
    std::string package = archive;
    package.append(kPackageSignatureMarker, kMarkerBytes);
    package.append(reinterpret_cast<const char*>(sig), sizeof sig);
    return package;
}

TPackageResult VerifyPackage(const std::string& package, const std::string& publicHex, std::string& archive)
{
    InitSodium();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    // A bad key is reported before the package is looked at.
    if (!FromHex(publicHex, pk, sizeof pk))
        return Fail(TPackageCheck::BadKey);
    // The size test comes first so that the offset cannot underflow; a package shorter than the
    // trailer, or without the marker in place, counts as unsigned.
    if (package.size() < kTrailerBytes ||
        package.compare(package.size() - kTrailerBytes, kMarkerBytes, kPackageSignatureMarker) != 0)
        return Fail(TPackageCheck::NoSignature);
    const size_t archiveBytes = package.size() - kTrailerBytes;
    const auto* sig = reinterpret_cast<const unsigned char*>(package.data() + archiveBytes + kMarkerBytes);
    if (crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(package.data()), archiveBytes, pk) != 0)
        return Fail(TPackageCheck::BadSignature);
    // archive is filled only when the signature holds.
    archive = package.substr(0, archiveBytes);
    return {};
}

TPackageResult CheckArchiveEntries(const std::string& archive, std::vector<std::string>& names)
{
    names.clear();
    ZipPtr z = OpenArchive(archive);
    if (!z)
        return Fail(TPackageCheck::BadArchive);
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Raw names are checked exactly as stored, with no charset conversion, so the name that is
        // checked is the name later written.
        const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name)
            return Fail(TPackageCheck::BadArchive);
        const std::string entry = name;
        std::string withoutSlash = entry;
        // Trailing slashes are stripped only to refuse names made of slashes alone, such as "/";
        // the full name still goes through IsContainedRelativePath.
        while (!withoutSlash.empty() && (withoutSlash.back() == '/' || withoutSlash.back() == '\\'))
            withoutSlash.pop_back();
        // A single unsafe entry refuses the whole package before any file is written.
        if (withoutSlash.empty() || !IsContainedRelativePath(entry))
            return Fail(TPackageCheck::UnsafeEntry, entry);
        // names keeps the archive's index order, and UnpackPackage relies on names[i] being entry
        // i.
        names.push_back(entry);
    }
    return {};
}

TPackageResult UnpackPackage(const std::string& packageFile, const std::string& publicHex, const std::string& folder)
{
    std::string package, archive;
    try {
        package = ReadFileBytes(packageFile);
    } catch (const EDumoError& e) {
        // An unreadable package file is reported as unsigned, with the read error as the detail.
        return Fail(TPackageCheck::NoSignature, e.what());
    }
    TPackageResult result = VerifyPackage(package, publicHex, archive);
    if (!result.Ok())
        return result;
    std::vector<std::string> names;
    result = CheckArchiveEntries(archive, names);
    if (!result.Ok())
        return result;

    // Reopened from the verified bytes. The entry check guarantees every name has at least one
    // character other than a slash, so name.back() below always has a character to read.
    ZipPtr z = OpenArchive(archive);
    std::vector<fs::path> written;
    // undo deletes the files this call wrote; folders it created are left in place.
    auto undo = [&written] {
        std::error_code ec;
        for (const fs::path& p : written)
            fs::remove(p, ec);
    };
    for (size_t i = 0; i < names.size(); ++i) {
        std::string name = names[i];
        for (char& c : name)
            if (c == '\\')
                c = '/';
        const fs::path target = fs::path(folder) / name;
        std::error_code ec;
        // After backslashes become slashes, a name ending in a slash is a folder entry; errors
        // creating it are ignored.
        if (name.back() == '/') {
            fs::create_directories(target, ec);
            continue;
        }
        std::string bytes;
        if (!ReadEntry(z.get(), i, bytes)) {
            undo();
            return Fail(TPackageCheck::BadArchive, names[i]);
        }
        fs::create_directories(target.parent_path(), ec);
        try {
            WriteFileAtomic(target.string(), bytes);
        } catch (const EDumoError& e) {
            undo();
            return Fail(TPackageCheck::WriteFailed, e.what());
        }
        written.push_back(target);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // The top 16 bits of a Unix entry's external attributes hold its mode, and any execute bit
        // adds execute for owner, group and others. For example, MakeArchive's 0100755 << 16 gives
        // 0755 & 0111 = 0111. Entries from other systems keep the permissions they were written
        // with.
        if (zip_file_get_external_attributes(z.get(), i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX &&
            ((attributes >> 16) & 0111))
            fs::permissions(target, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add, ec);
        result.Written.push_back(name);
    }
    return result;
}

std::string MakeArchive(const std::vector<TArchiveFile>& files)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        throw EDumoError("zip: cannot create a buffer");
    // The extra reference keeps the buffer alive through zip_close, which would otherwise free it,
    // so the finished bytes can be read back.
    zip_source_keep(buffer);
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!z) {
        zip_source_free(buffer);
        throw EDumoError("zip: cannot open the buffer");
    }
    for (const TArchiveFile& f : files) {
        // zip_source_buffer does not copy, so f.Bytes must live until zip_close below; this holds
        // because files is borrowed for the whole call.
        zip_source_t* data = zip_source_buffer(z, f.Bytes.data(), f.Bytes.size(), 0);
        const zip_int64_t index = data ? zip_file_add(z, f.Name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (data)
                zip_source_free(data);
            zip_discard(z);
            zip_source_free(buffer);
            throw EDumoError("zip: cannot add " + f.Name);
        }
        // 0100755 is a regular file with rwxr-xr-x and 0100644 one with rw-r--r--, shifted into
        // the top 16 bits where Unix zips keep the mode.
        const zip_uint32_t mode = (f.Executable ? 0100755u : 0100644u) << 16;
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, mode);
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        zip_source_free(buffer);
        throw EDumoError("zip: cannot write the archive");
    }
    std::string bytes;
    zip_stat_t st;
    // The buffer is opened anew to read the finished archive from its start.
    if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
        bytes.assign(st.size, '\0');
        const zip_int64_t n = zip_source_read(buffer, bytes.data(), st.size);
        zip_source_close(buffer);
        if (n != static_cast<zip_int64_t>(st.size))
            bytes.clear();
    }
    zip_source_free(buffer);
    // A failed stat, open or short read leaves bytes empty, which is raised here.
    if (bytes.empty())
        throw EDumoError("zip: cannot read the archive back");
    return bytes;
}

std::string PackageCheckText(const TPackageResult& result)
{
    // Only NoSignature and BadArchive append "：" and the detail, and only when a detail exists; a
    // value outside these cases gives empty.
    switch (result.Check) {
        case TPackageCheck::Ok: return "更新包已验证";
        case TPackageCheck::BadKey: return "未设置更新公钥（UpdatePublicKey）或格式不正确";
        case TPackageCheck::NoSignature: return "更新包没有签名" + (result.Detail.empty() ? "" : "：" + result.Detail);
        case TPackageCheck::BadSignature: return "更新包签名不正确";
        case TPackageCheck::BadArchive: return "更新包无法读取" + (result.Detail.empty() ? "" : "：" + result.Detail);
        case TPackageCheck::UnsafeEntry: return "更新包含有不安全的路径：" + result.Detail;
        case TPackageCheck::WriteFailed: return "更新文件无法写入：" + result.Detail;
    }
    return {};
}
