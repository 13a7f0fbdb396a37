/*
 * Installs a downloaded update: it reads the list in the update folder into rows, checks each
 * row's names, copies each named file from the update folder into the program folder and opens it
 * if the row asks, then deletes the list and the leftovers. The whole list is read before any file
 * is touched, so an unreadable list only gets renamed. The caller gets counts of copied, refused,
 * missing and failed rows. The form without parameters supplies the program's own folders and an
 * opener that starts xdg-open.
 */
#include "update/UpdateApply.h"

#include <spawn.h>

#include <exception>
#include <filesystem>

#include "core/AppPaths.h"
#include "core/DataSet.h"
#include "core/LogFile.h"
#include "dal/StringList.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Turns backslashes into slashes, so list entries written with either separator give the same
// path.
std::string ToSlashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// posix_spawnp finds xdg-open through PATH and is not waited for; a start that fails is only
// logged.
void OpenWithDesktop(const std::string& path)
{
    std::string prog = "xdg-open", arg = path;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0)
        WriteLog("更新：无法打开 " + path);
}

// The error_code form keeps a missing or locked file from raising.
void RemoveQuietly(const fs::path& p)
{
    std::error_code ec;
    fs::remove(p, ec);
}

}  // namespace

TUpdateApplyResult ApplyPendingUpdate(const std::string& programFolder, const std::string& updateFolder,
                                      const UpdateOpener& opener)
{
    TUpdateApplyResult result;
    const fs::path list = fs::path(updateFolder) / kUpdateListFile;
    std::error_code ec;
    if (!fs::exists(list, ec))
        return result;

    struct Row {
        std::string FileName, Path;
        bool IsExec = false;
    };
    // All rows are collected inside the try, so a list that fails halfway leaves nothing copied.
    std::vector<Row> rows;
    try {
        TDataSet ds;
        ds.LoadFromFile(list.string());
        TField& fileName = ds.FieldByName("FileName");
        // Path and IsExec are optional columns: a missing Path gives the program folder itself,
        // and a missing IsExec gives false.
        TField* path = ds.FindField("Path");
        TField* isExec = ds.FindField("IsExec");
        for (ds.First(); !ds.Eof(); ds.Next())
            rows.push_back({fileName.AsString(), path ? path->AsString() : std::string(),
                            isExec && isExec->AsBoolean()});
    } catch (const std::exception& e) {
        // An unreadable list must not stop the program from starting; kept aside for a look.
        fs::path aside = list;
        aside += kBrokenListSuffix;
        fs::rename(list, aside, ec);
        // If the rename also fails, the list is removed so that the next start does not meet it
        // again.
        if (ec)
            RemoveQuietly(list);
        WriteLog(std::string("更新列表无法读取，已改名为 ") + aside.filename().string() + "：" + e.what());
        result.ListBroken = true;
        return result;
    }

    for (const Row& row : rows) {
        const std::string fileName = ToSlashes(row.FileName);
        const std::string sub = TrimText(row.Path).empty() ? std::string() : ToSlashes(row.Path);
        // A name ending in a slash would name a folder, not a file.
        if (TrimText(fileName).empty() || fileName.back() == '/' || !IsContainedRelativePath(fileName) ||
            !IsContainedRelativePath(sub)) {
            WriteLog("更新：拒绝列表行 Path=\"" + row.Path + "\" FileName=\"" + row.FileName + "\"");
            ++result.Refused;
            continue;
        }
        const fs::path source = fs::path(updateFolder) / fileName;
        const fs::path target = fs::path(programFolder) / sub / fileName;
        if (fs::is_regular_file(source, ec)) {
            fs::create_directories(target.parent_path(), ec);
            // The folder error is cleared so that only the copy's own outcome decides between
            // Failed and Copied.
            ec.clear();
            fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                WriteLog("更新：无法复制 " + source.string() + " 到 " + target.string() + "：" + ec.message());
                ++result.Failed;
            } else {
                RemoveQuietly(source);
                ++result.Copied;
            }
            // Opened as the list asks even when the copy failed: the old file is still in place.
            if (row.IsExec && opener)
                opener(target.string());
        } else {
            // Missing rows are neither copied nor opened.
            ++result.Missing;
        }
    }

    // Cleanup runs whatever the counts were.
    RemoveQuietly(list);
    RemoveQuietly(fs::path(updateFolder) / "update.mdb");
    RemoveQuietly(fs::path(updateFolder) / kSwapperProgram);
    return result;
}

std::string UpdateFolder()
{
    return ProgramFolder() + "update/";
}

TUpdateApplyResult ApplyPendingUpdate()
{
    return ApplyPendingUpdate(ProgramFolder(), UpdateFolder(), &OpenWithDesktop);
}
