/*
 * Talks over libcurl to the update service and the download host. CheckForUpdate drives the check
 * through its hooks. The default hooks are GetUpdateUrl and GetMustUpdate, each a POST by
 * AskUpdateService filtered by AcceptUpdateUrl or AcceptMustUpdate. An optional update goes to the
 * StartBackground hook; a mandatory one goes to RunMandatory and then StartSwapper.
 * DownloadAndUnzipUpdate streams the package to disk through TAupDownFile, whose progress
 * callbacks are fed by the curl transfer, and then passes it to UnpackPackage. Each request makes
 * its own curl handle; only the one-time global curl set-up is shared.
 */
#include "update/UpdateClient.h"

#include <curl/curl.h>
#include <spawn.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/LogFile.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "update/UpdateApply.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Strips spaces, tabs and line ends from both ends; an all-blank string gives empty.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

CURL* NewHandle()
{
    // call_once runs curl_global_init a single time, even when the main thread and a background
    // download create handles at once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return curl_easy_init();
}

using CurlPtr = std::unique_ptr<CURL, void (*)(CURL*)>;

// Write callback: returning the full chunk size tells curl that every byte was taken.
size_t ToString(char* data, size_t size, size_t n, void* out)
{
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// The origin (scheme, host, port) of a URL.
std::string Origin(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const size_t path = url.find('/', scheme + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

// Shared by the write and progress callbacks of one Download; begun records that OnWorkBegin has
// already fired.
struct Transfer {
    FILE* file = nullptr;
    TAupDownFile* owner = nullptr;
    bool begun = false;
};

size_t ToFile(char* data, size_t size, size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    // A short write returns 0, which makes curl stop with a write error and Download fail.
    return std::fwrite(data, size, n, t->file) == n ? size * n : 0;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    // OnWorkBegin fires once, on the first callback that knows the total size, and OnWork is held
    // back until then, so a reply without a known length reports no progress.
    if (total > 0 && !t->begun) {
        t->begun = true;
        if (t->owner->OnWorkBegin)
            t->owner->OnWorkBegin(total);
    }
    if (t->begun && t->owner->OnWork)
        t->owner->OnWork(now);
    return 0;
}

}  // namespace

std::string UpdateServiceUrl()
{
    const std::string url = TTextConfig::GetStr("UpdateServiceUrl");
    // Without the setting, the service is taken to live at the origin of the directory endpoint.
    return url.empty() ? Origin(DirectoryUrl()) : url;
}

std::string UpdatePublicKey()
{
    return Trim(TTextConfig::GetStr("UpdatePublicKey"));
}

std::string AcceptUpdateUrl(const std::string& answer)
{
    const std::string head = Lower(answer.substr(0, 8));
    // Packages are signed, so an https address is as good as a plain one.
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0 ? answer : std::string();
}

std::string AcceptMustUpdate(const std::string& answer)
{
    // A longer reply, such as an error page, counts as no flag. Any non-empty reply of up to 10
    // characters makes the update mandatory, because its content is never inspected.
    return answer.size() > 10 ? std::string() : answer;
}

std::string AskUpdateService(const std::string& serviceUrl, const std::string& path)
{
    CurlPtr curl(NewHandle(), curl_easy_cleanup);
    if (!curl)
        throw EDumoError("升级检查：无法创建网络连接");
    const std::string url = serviceUrl + path;
    const std::string body = std::string("version=") + kBuildNumber;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
    std::string answer;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, ToString);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 15000L);
    // NOSIGNAL keeps libcurl's time-outs from using signals, since requests also run on a
    // background thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    const CURLcode rc = curl_easy_perform(h);
    // The header list is freed whether or not the request worked; CurlPtr frees the handle.
    curl_slist_free_all(headers);
    if (rc != CURLE_OK)
        throw EDumoError(std::string("升级检查：") + curl_easy_strerror(rc));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // A service that is reached but answers with a status other than 200 gives empty, which both
    // Accept functions pass on as no update.
    return status == 200 ? Trim(answer) : std::string();
}

std::string GetUpdateUrl()
{
    return AcceptUpdateUrl(AskUpdateService(UpdateServiceUrl(), kAskUpdatePath));
}

std::string GetMustUpdate()
{
    return AcceptMustUpdate(AskUpdateService(UpdateServiceUrl(), kAskMustUpdatePath));
}

bool TAupDownFile::Download(const std::string& url, const std::string& fileName)
{
    // Cleared so that a failure from an earlier call does not remain after a success.
    LastError.clear();
    Transfer t;
    t.owner = this;
    // The file is created before any network work, so an unwritable folder fails at once.
    t.file = std::fopen(fileName.c_str(), "wb");
    if (!t.file) {
        LastError = "cannot create " + fileName;
        return false;
    }
    CurlPtr curl(NewHandle(), curl_easy_cleanup);
    CURLcode rc = CURLE_FAILED_INIT;
    long status = 0;
    // Without a handle, rc stays CURLE_FAILED_INIT and the failure path below deletes the file.
    if (curl) {
        CURL* h = curl.get();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, ToFile);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ReadTimeoutMs);
        // A read time-out: less than one byte a second for the whole span ends the transfer.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, ReadTimeoutMs / 1000));
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        // FAILONERROR turns statuses of 400 and above into a curl error, so LastError shows curl's
        // text for those; other statuses besides 200 show as "HTTP" and the code.
        curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
        rc = curl_easy_perform(h);
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    }
    // Closing the file and calling OnWorkEnd happen on every path after the transfer, so a
    // progress display always ends.
    const bool closed = std::fclose(t.file) == 0;
    if (OnWorkEnd)
        OnWorkEnd();
    if (rc != CURLE_OK || status != 200 || !closed) {
        LastError = rc != CURLE_OK ? curl_easy_strerror(rc) : "HTTP " + std::to_string(status);
        std::remove(fileName.c_str());
        return false;
    }
    return true;
}

TUpdateDownload DownloadAndUnzipUpdate(const std::string& url, const std::string& updateFolder,
                                       const std::string& publicHex, TAupDownFile& downloader)
{
    TUpdateDownload result;
    std::error_code ec;
    // A folder that cannot be made is not reported here; Download then fails at fopen and the
    // failure is logged below.
    fs::create_directories(updateFolder, ec);
    const std::string package = updateFolder + kUpdatePackageFile;
    result.Downloaded = downloader.Download(url, package);
    if (!result.Downloaded) {
        WriteLog("更新包下载失败：" + url + "：" + downloader.LastError);
        return result;
    }
    result.Package = UnpackPackage(package, publicHex, updateFolder);
    // The package file is removed whether it passed or not; only the unpacked files stay.
    std::remove(package.c_str());
    if (!result.Package.Ok())
        WriteLog("更新包已删除，未安装：" + url + "：" + PackageCheckText(result.Package));
    return result;
}

TUpdateDownload DownloadAndUnzipUpdate(const std::string& url)
{
    TAupDownFile downloader;
    return DownloadAndUnzipUpdate(url, UpdateFolder(), UpdatePublicKey(), downloader);
}

std::shared_future<TUpdateDownload> TAupThread::Start()
{
    // The fields are copied into the lambda, so the TAupThread object may be destroyed once Start
    // returns.
    std::packaged_task<TUpdateDownload()> task([url = DownloadUrl, folder = UpdateFolder, key = PublicKey,
                                                 delay = DelayMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        TAupDownFile downloader;
        try {
            // Errors are logged and turned into a default result with Downloaded false, so the
            // future never carries an exception.
            return DownloadAndUnzipUpdate(url, folder, key, downloader);
        } catch (const std::exception& e) {
            WriteLog(std::string("后台更新失败：") + e.what());
            return TUpdateDownload{};
        }
    });
    std::shared_future<TUpdateDownload> done = task.get_future().share();
    // The thread is detached and never joined; the shared future alone reports the outcome.
    std::thread(std::move(task)).detach();
    return done;
}

bool CheckForUpdate(const TUpdateCheckHooks& hooks)
{
    // Cases: an empty URL gives false; a URL without a flag starts the background download and
    // gives false; a flag answered No gives true; Yes with a failed download shows the error and
    // gives true; Yes with success starts the swapper and gives true.
    const std::string url = hooks.GetUpdateUrl();
    if (url.empty())
        return false;
    const std::string must = hooks.GetMustUpdate();
    if (must.empty()) {
        hooks.StartBackground(url);
        return false;
    }
    if (!hooks.AskMandatory())
        return true;
    if (!hooks.RunMandatory(url)) {
        // Nothing usable arrived: the old program must not be restarted as if it were the new one.
        hooks.ShowError(kMandatoryUpdateFailed);
        return true;
    }
    hooks.StartSwapper();
    return true;
}

bool StartSwapperProcess(const std::string& programFolder, const std::string& sourceName, const std::string& targetName)
{
    const std::string swapper = programFolder + kSwapperProgram;
    std::string arg0 = swapper, arg1 = sourceName, arg2 = targetName;
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn takes the path as given, with no PATH search, and the child is not waited for;
    // only whether it started is returned.
    return posix_spawn(&pid, swapper.c_str(), nullptr, nullptr, argv, environ) == 0;
}
