#pragma once
// The update client: asks the update service whether a newer build exists, downloads the package (in the
// background for an optional update, in the update window for a mandatory one), verifies and unpacks it into
// the update folder, and hands a new main program to the swapper.
#include <cstdint>
#include <functional>
#include <future>
#include <string>

#include "update/UpdateNames.h"
#include "update/UpdatePackage.h"

inline constexpr const char* kBuildNumber = "85";
inline constexpr const char* kUpdatePackageFile = "upfile.zip";
inline constexpr const char* kAskUpdatePath = "/update/dumonet.ashx";
inline constexpr const char* kAskMustUpdatePath = "/update/dumonet_mustupdate.ashx";
inline constexpr const char* kMandatoryUpdateQuestion = "发现新版“Dumo服装软件”，需要立即升级，是否现在升级？";
inline constexpr const char* kMandatoryUpdateFailed =
    "新版程序下载失败或未通过验证，程序不能继续运行。\n请检查网络后重新启动本软件，或与系统管理员联系！";

// The update service: "UpdateServiceUrl" in dumoconfig.txt, else the scheme, host and port of the directory
// endpoint (the same host and port). The publisher's public key: "UpdatePublicKey" (hex).
std::string UpdateServiceUrl();
std::string UpdatePublicKey();

// The answers as the client takes them: a download address (http:// or https://, any case) or nothing; a
// mandatory flag of at most 10 characters or nothing.
std::string AcceptUpdateUrl(const std::string& answer);
std::string AcceptMustUpdate(const std::string& answer);
// POST "version=85" to the path; the answer with blanks trimmed, empty when the service answers with an error
// status. EDumoError when the service cannot be reached.
std::string AskUpdateService(const std::string& serviceUrl, const std::string& path);
std::string GetUpdateUrl();
std::string GetMustUpdate();

// One GET into a file, with progress. On any failure the file is deleted and the result is false.
class TAupDownFile {
public:
    std::function<void(int64_t total)> OnWorkBegin;
    std::function<void(int64_t received)> OnWork;
    std::function<void()> OnWorkEnd;
    long ReadTimeoutMs = 5000;     // no data for this long ends the download
    bool Download(const std::string& url, const std::string& fileName);
    std::string LastError;
};

struct TUpdateDownload {
    bool Downloaded = false;
    TPackageResult Package;        // Ok when verified and unpacked
    bool Ok() const { return Downloaded && Package.Ok(); }
};
// Downloads the package into "upfile.zip" of the update folder (ending "/"), verifies and unpacks it there;
// the package file is deleted afterwards in every case, and a refusal is logged.
TUpdateDownload DownloadAndUnzipUpdate(const std::string& url, const std::string& updateFolder,
                                       const std::string& publicHex, TAupDownFile& downloader);
TUpdateDownload DownloadAndUnzipUpdate(const std::string& url);   // the program's update folder and key

// The optional update's background download: waits, then DownloadAndUnzipUpdate. The thread ends on its own;
// the future tells the outcome to whoever wants it.
class TAupThread {
public:
    std::string DownloadUrl;
    std::string UpdateFolder;
    std::string PublicKey;
    int DelayMs = 10000;
    std::shared_future<TUpdateDownload> Start();
};

// What the update check needs of the program around it.
struct TUpdateCheckHooks {
    std::function<std::string()> GetUpdateUrl = ::GetUpdateUrl;
    std::function<std::string()> GetMustUpdate = ::GetMustUpdate;
    std::function<bool()> AskMandatory;                              // Yes: true
    std::function<bool(const std::string& url)> RunMandatory;        // true when downloaded, verified, applied
    std::function<void(const std::string& url)> StartBackground;     // the optional download
    std::function<void()> StartSwapper;                              // the swapper for the running program
    std::function<void(const std::string& text)> ShowError;
};
// True when the program must not go on: a mandatory update was refused, taken, or could not be taken.
bool CheckForUpdate(const TUpdateCheckHooks& hooks);

// Starts the swapper of programFolder (by its full path, no shell) to replace targetName with the file
// sourceName of the update folder. True when it was started.
bool StartSwapperProcess(const std::string& programFolder, const std::string& sourceName, const std::string& targetName);
