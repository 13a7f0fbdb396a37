// Signed update packages: only a package whose signature holds against the installation's key and whose
// entries all stay inside the folder is unpacked; every other one writes nothing at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/IniFile.h"
#include "update/UpdatePackage.h"

namespace fs = std::filesystem;

namespace {

// The root name carries the process id and the object's address, so folders that live at the same
// time, or belong to parallel runs, do not collide. The destructor removes the whole tree.
struct TempFolder {
    fs::path root = fs::temp_directory_path() / ("dumo-pkg-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(reinterpret_cast<uintptr_t>(this)));
    // Unpacking goes into program/update, below the root. The package file itself is written at
    // the root, outside the target.
    fs::path target = root / "program" / "update";
    TempFolder() { fs::create_directories(target); }
    ~TempFolder() { fs::remove_all(root); }
    // Every regular file under the root, relative to it.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        // Lists only regular files, so directories left empty do not show up.
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file())
                out.push_back(fs::relative(e.path(), root).string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// One key pair, made on first use and shared by every test in the run.
const TUpdateKeyPair& Publisher()
{
    static const TUpdateKeyPair keys = MakeUpdateKeyPair();
    return keys;
}

std::string WritePackage(const fs::path& folder, const std::string& bytes)
{
    const std::string file = (folder / "upfile.zip").string();
    // The package lies at root/upfile.zip. A refused package must therefore leave exactly that one
    // file in the tree.
    WriteFileAtomic(file, bytes);
    return file;
}

}  // namespace

TEST(UpdatePackage, SignedPackageUnpacksWithItsFoldersAndExecutableFlag)
{
    TempFolder tmp;
    const std::string archive = MakeArchive({{"updateinfo.xml", "<list/>"},
                                             {"report/sale.fr3", "template"},
                                             {"DumoNet2", "#!/bin/sh\n", true}});
    const std::string file = WritePackage(tmp.root, SignPackage(archive, Publisher().SecretHex));
    const TPackageResult r = UnpackPackage(file, Publisher().PublicHex, tmp.target.string() + "/");
    ASSERT_TRUE(r.Ok()) << PackageCheckText(r);
    // Written lists the entries in archive order, with their paths relative to the target.
    EXPECT_EQ(r.Written, (std::vector<std::string>{"updateinfo.xml", "report/sale.fr3", "DumoNet2"}));
    EXPECT_EQ(ReadFileBytes((tmp.target / "report/sale.fr3").string()), "template");
    EXPECT_NE(fs::status(tmp.target / "DumoNet2").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(tmp.target / "updateinfo.xml").permissions() & fs::perms::owner_exec, fs::perms::none);
}

// Each refused package leaves the whole tree as it was: only the downloaded file itself is there.
TEST(UpdatePackage, RefusedPackagesWriteNothing)
{
    const TUpdateKeyPair other = MakeUpdateKeyPair();
    const std::string good = MakeArchive({{"a.txt", "first"}, {"b.txt", "second"}});
    auto signedBy = [](const std::string& archive, const TUpdateKeyPair& k) { return SignPackage(archive, k.SecretHex); };
    std::string tampered = signedBy(good, Publisher());
    // Flips the lowest bit of the byte a third of the way into the signed package.
    tampered[tampered.size() / 3] ^= 0x01;
    std::string tamperedSignature = signedBy(good, Publisher());
    // Flips the top bit of the last byte, where the signature lies, going by this case's name.
    tamperedSignature.back() ^= 0x80;

    struct Case {
        const char* what;
        std::string package;
        std::string key;
        TPackageCheck expected;
    } cases[] = {
        {"signed with another key", signedBy(good, other), Publisher().PublicHex, TPackageCheck::BadSignature},
        {"one byte of the archive changed", tampered, Publisher().PublicHex, TPackageCheck::BadSignature},
        {"one bit of the signature changed", tamperedSignature, Publisher().PublicHex, TPackageCheck::BadSignature},
        {"a plain zip without signature", good, Publisher().PublicHex, TPackageCheck::NoSignature},
        {"no key in the settings", signedBy(good, Publisher()), "", TPackageCheck::BadKey},
        {"a key that is not hex", signedBy(good, Publisher()), std::string(64, 'z'), TPackageCheck::BadKey},
        {"signed, but no archive", signedBy("not a zip at all", Publisher()), Publisher().PublicHex,
         TPackageCheck::BadArchive},
        {"a \"..\" entry after a good one",
         signedBy(MakeArchive({{"a.txt", "first"}, {"../escaped.txt", "x"}}), Publisher()), Publisher().PublicHex,
         TPackageCheck::UnsafeEntry},
        {"a \"..\" part inside the name",
         signedBy(MakeArchive({{"report/../../escaped.txt", "x"}}), Publisher()), Publisher().PublicHex,
         TPackageCheck::UnsafeEntry},
        {"backslashes climbing out", signedBy(MakeArchive({{"report\\..\\..\\escaped.txt", "x"}}), Publisher()),
         Publisher().PublicHex, TPackageCheck::UnsafeEntry},
        {"an absolute path", signedBy(MakeArchive({{"a.txt", "first"}, {"/tmp/escaped.txt", "x"}}), Publisher()),
         Publisher().PublicHex, TPackageCheck::UnsafeEntry},
        {"a drive", signedBy(MakeArchive({{"C:/escaped.txt", "x"}}), Publisher()), Publisher().PublicHex,
         TPackageCheck::UnsafeEntry},
    };
    for (const Case& c : cases) {
        // A fresh folder for every case, so one case cannot hide another's leftovers.
        TempFolder tmp;
        const std::string file = WritePackage(tmp.root, c.package);
        const TPackageResult r = UnpackPackage(file, c.key, tmp.target.string() + "/");
        EXPECT_EQ(r.Check, c.expected) << c.what << ": " << PackageCheckText(r);
        EXPECT_TRUE(r.Written.empty()) << c.what;
        EXPECT_EQ(tmp.Files(), std::vector<std::string>{"upfile.zip"}) << c.what;
        // The absolute path case would write to /tmp/escaped.txt, outside the temporary folder, so
        // that path is checked too.
        EXPECT_FALSE(fs::exists("/tmp/escaped.txt")) << c.what;
    }
}

TEST(UpdatePackage, EntryCheckNamesTheRefusedEntry)
{
    std::vector<std::string> names;
    // Checks the entries without unpacking. names is the output list of entry names.
    const TPackageResult r =
        CheckArchiveEntries(MakeArchive({{"ok/file.txt", "1"}, {"ok/../../up.txt", "2"}}), names);
    EXPECT_EQ(r.Check, TPackageCheck::UnsafeEntry);
    // Detail holds the refused entry's name as written in the archive, and PackageCheckText
    // includes it in the message.
    EXPECT_EQ(r.Detail, "ok/../../up.txt");
    EXPECT_NE(PackageCheckText(r).find("ok/../../up.txt"), std::string::npos);
}
