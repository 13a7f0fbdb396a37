/*
 * Turns a folder of new program files into a signed update package plus an "update.ini" that names
 * it. PublishUpdate gathers every regular file under the folder, sorts the relative names, refuses
 * unsafe ones and reads each file with its execute bit. When the folder has no update list,
 * MakeUpdateList generates one. MakeArchive and SignPackage then build the package, which is
 * written before the ini.
 */
#include "update/UpdatePublish.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "update/SafePath.h"
#include "update/UpdateNames.h"
#include "update/UpdatePackage.h"

namespace fs = std::filesystem;

std::string MakeUpdateList(const std::vector<std::string>& files)
{
    TDataSet ds;
    ds.AddFieldDef("FileName", FieldType::String, 200);
    ds.AddFieldDef("Path", FieldType::String, 200);
    ds.AddFieldDef("IsExec", FieldType::Boolean);
    ds.CreateDataSet();
    // The main program and the list itself get no row; every row has an empty Path and IsExec
    // false.
    for (const std::string& f : files)
        if (f != kMainProgramFile && f != kUpdateListFile)
            ds.AppendRecord({Value(f), Value(std::string()), Value(false)});
    return ds.XmlData();
}

std::string PublishUpdate(const TPublishRequest& request)
{
    // The build becomes part of the package file name and the "build=" line of the ini.
    if (request.Build <= 0)
        throw EDumoError("发布更新：版本号必须大于 0");
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(request.Folder))
        if (e.is_regular_file())
            names.push_back(fs::relative(e.path(), request.Folder).generic_string());
    // Sorting fixes the archive and list order, whatever order the directory walk returns.
    std::sort(names.begin(), names.end());
    if (names.empty())
        throw EDumoError("发布更新：文件夹中没有文件：" + request.Folder);

    std::vector<TArchiveFile> files;
    bool hasList = false;
    for (const std::string& name : names) {
        if (!IsContainedRelativePath(name))
            throw EDumoError("发布更新：文件名不安全：" + name);
        const fs::path path = fs::path(request.Folder) / name;
        struct stat st{};
        // Any of the owner, group or other execute bits counts; a failed stat counts as not
        // executable.
        const bool executable = stat(path.c_str(), &st) == 0 && (st.st_mode & 0111);
        files.push_back({name, ReadFileBytes(path.string()), executable});
        hasList = hasList || name == kUpdateListFile;
    }
    // A list shipped in the folder is packed as it is; only a missing one is generated, and it
    // goes last.
    if (!hasList)
        files.push_back({kUpdateListFile, MakeUpdateList(names), false});

    const std::string package = SignPackage(MakeArchive(files), request.SecretHex);
    // For example, build 42 gives "dumonet-42.pkg".
    const std::string fileName = "dumonet-" + std::to_string(request.Build) + ".pkg";
    fs::create_directories(request.UpdatesDir);
    WriteFileAtomic((fs::path(request.UpdatesDir) / fileName).string(), package);
    // Named only once the package is complete, so the service never hands out half a file.
    const std::string ini = "[update]\nbuild=" + std::to_string(request.Build) + "\npackage=" + fileName +
                            "\nmandatory=" + (request.Mandatory ? "1" : "0") + "\n";
    WriteFileAtomic((fs::path(request.UpdatesDir) / "update.ini").string(), ini);
    return fileName;
}
