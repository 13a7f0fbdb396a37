#pragma once
// The signed update package: a zip archive followed by a trailer, the marker "DUMOSIG1" and the Ed25519
// signature of the archive bytes made with the publisher's key. A package is unpacked only when the signature
// holds against the public key of the installation and every entry stays inside the target folder; otherwise
// nothing of it is written.
#include <string>
#include <vector>

inline constexpr const char* kPackageSignatureMarker = "DUMOSIG1";

enum class TPackageCheck {
    Ok,
    BadKey,          // the public key of the settings is missing or not a key
    NoSignature,     // no trailer: not a signed package
    BadSignature,    // the signature does not hold: tampered with, or signed with another key
    BadArchive,      // signed, but not a readable zip archive
    UnsafeEntry,     // an entry that would land outside the folder (absolute, drive, "..")
    WriteFailed,     // a file of the package could not be written
};

struct TPackageResult {
    TPackageCheck Check = TPackageCheck::Ok;
    std::string Detail;                 // the entry or the error, for the log
    std::vector<std::string> Written;   // relative names of the files written, in archive order
    bool Ok() const { return Check == TPackageCheck::Ok; }
};

struct TUpdateKeyPair {
    std::string PublicHex;   // 64 hex digits: the setting of the installations
    std::string SecretHex;   // 128 hex digits: kept by the publisher only
};

TUpdateKeyPair MakeUpdateKeyPair();
// The package of an archive; secretHex as MakeUpdateKeyPair gives it. EDumoError for a bad key.
std::string SignPackage(const std::string& archive, const std::string& secretHex);
// Checks the signature; on success archive receives the zip bytes.
TPackageResult VerifyPackage(const std::string& package, const std::string& publicHex, std::string& archive);
// The entry names of a zip archive in archive order; BadArchive or UnsafeEntry when one cannot be used.
TPackageResult CheckArchiveEntries(const std::string& archive, std::vector<std::string>& names);
// Verifies the package file and unpacks it into folder (ending "/"), creating sub-folders; a failure writes
// nothing (a failed write removes what was written before it).
TPackageResult UnpackPackage(const std::string& packageFile, const std::string& publicHex, const std::string& folder);
// A zip archive of the given files (relative name, bytes), in that order; names are taken as they are.
struct TArchiveFile {
    std::string Name;
    std::string Bytes;
    bool Executable = false;
};
std::string MakeArchive(const std::vector<TArchiveFile>& files);
// A short text of the outcome, for the log and error boxes.
std::string PackageCheckText(const TPackageResult& result);
