#include "tests/support/TestProgramFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "core/AppPaths.h"

namespace fs = std::filesystem;

namespace {

std::mutex gMutex;
std::string gFolder;

// A hard link where the file system allows one (the folder lies beside the build's), else a copy.
void LinkOrCopy(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    if (fs::exists(to, ec)) return;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::skip_existing);
}

}  // namespace

std::string BuiltProgramFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
}

TTestProgramFolder::TTestProgramFolder()
{
    const fs::path built = BuiltProgramFolder();
    // Beside the build's program folder, not in it: on its file system, so that a build's file is linked, not copied.
    const fs::path parent = built.parent_path().parent_path() / "test-folders";
    fs::create_directories(parent);
    std::string pattern = (parent / (fs::read_symlink("/proc/self/exe").filename().string() + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no folder for the test program under " + parent.string());
    const fs::path own(pattern);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(built / "Report", ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".rtf") continue;
        const fs::path to = own / fs::relative(it->path(), built);
        fs::create_directories(to.parent_path());
        fs::copy_file(it->path(), to);
    }
    if (fs::exists(built / "dumoprint.reg")) fs::copy_file(built / "dumoprint.reg", own / "dumoprint.reg");
    std::lock_guard lock(gMutex);
    gFolder = own.string() + "/";
    SetProgramFolder(gFolder);
}

TTestProgramFolder::~TTestProgramFolder()
{
    std::string folder;
    {
        std::lock_guard lock(gMutex);
        folder.swap(gFolder);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

std::string TestProgramFolder()
{
    std::lock_guard lock(gMutex);
    if (gFolder.empty()) throw std::logic_error("the test program has no folder of its own");
    return gFolder;
}

std::string BuiltFileInTestFolder(const std::string& name)
{
    const fs::path built = BuiltProgramFolder(), own = TestProgramFolder();
    // A build with shared libraries finds them beside the program ($ORIGIN).
    for (const fs::directory_entry& e : fs::directory_iterator(built))
        if (e.is_regular_file() && e.path().filename().string().find(".so") != std::string::npos)
            LinkOrCopy(e.path(), own / e.path().filename());
    LinkOrCopy(built / name, own / name);
    return (own / name).string();
}
