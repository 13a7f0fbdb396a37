#include "gateway/NetRequest.h"

#include <curl/curl.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gateway/BaseUrl.h"
#include "core/Codec.h"
#include "core/DataSetInPlace.h"
#include "core/Errors.h"
#include "core/LogFile.h"
#include "gateway/RouteTable.h"
#include "gateway/TextConfig.h"
#include "core/TextUtil.h"
#include "gateway/UserInfo.h"

const char* const kNetConnectError = "网络错误，连接服务器失败！";
const char* const kNetReplyError = "网络错误，返回数据不正确！\r一般退出本软件，然后再重新进入，就可以解决此问题！";

namespace {

std::mutex gTimeoutMutex;
std::optional<TNetTimeouts> gTimeouts;

long SecondsSetting(const char* key, long defMs)
{
    try {
        int seconds = TTextConfig::GetInt(key);
        return seconds > 0 ? seconds * 1000L : defMs;
    } catch (const EDumoError&) {
        return defMs;   // a bad number in the file must not stop every call
    }
}

struct CurlReply {
    TReplyReceiver body;
    bool refusal = false;
    std::optional<long> retryAfterSeconds;   // the service's Retry-After, in seconds (a date is not read)
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<CurlReply*>(user)->body.Feed(std::string_view(data, size * count));
    return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    std::string_view line(data, size * count);
    constexpr std::string_view key = "X-Dumo-Refusal:";
    if (StartsWithNoCase(line, key)) static_cast<CurlReply*>(user)->refusal = TrimBlanks(line.substr(key.size())) == "1";
    constexpr std::string_view retryAfter = "Retry-After:";
    if (StartsWithNoCase(line, retryAfter)) {
        const std::string_view n = TrimBlanks(line.substr(retryAfter.size()));
        long seconds = 0;
        const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), seconds);
        if (ec == std::errc() && end == n.data() + n.size() && seconds >= 0)
            static_cast<CurlReply*>(user)->retryAfterSeconds = seconds;
    }
    // A table of tens of megabytes (a long list) is then decoded into its own room, not copied as it grows.
    constexpr std::string_view length = "Content-Length:";
    if (StartsWithNoCase(line, length)) {
        const std::string_view n = TrimBlanks(line.substr(length.size()));
        size_t bytes = 0;
        const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), bytes);
        if (ec == std::errc() && end == n.data() + n.size() && bytes <= (size_t{1} << 30))
            static_cast<CurlReply*>(user)->body.ExpectBytes(bytes);
    }
    return size * count;
}

class CurlHandle {
public:
    // One handle per thread, kept between calls: its connection to the service stays open (keep-alive),
    // so a call costs no new TCP (and TLS) handshake. Reset clears the options of the last call only.
    CurlHandle()
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        thread_local std::unique_ptr<CURL, void (*)(CURL*)> kept(nullptr, curl_easy_cleanup);
        if (kept) curl_easy_reset(kept.get());
        else kept.reset(curl_easy_init());
        curl_ = kept.get();
    }
    ~CurlHandle()
    {
        if (headers_) curl_slist_free_all(headers_);
    }
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    CURL* get() const { return curl_; }
    void AddHeader(const std::string& h) { headers_ = curl_slist_append(headers_, h.c_str()); }
    curl_slist* headers() const { return headers_; }

private:
    CURL* curl_ = nullptr;
    curl_slist* headers_ = nullptr;
};

// A packet text that holds no change log is already the packet of the rows as edited, so the
// (large) text need not be loaded and written again. Packets are written by our dataset, which spells
// these names in one way.
bool HasChangeLog(const std::string& xml)
{
    constexpr std::string_view kRowState = "RowState", kChangeLog = "CHANGE_LOG";
    const char* p = xml.data();
    const char* const end = p + xml.size();
#if defined(__SSE2__)
    // Both names in one pass over the (megabytes of) text: sixteen places at a time are candidates
    // where the first and the last letter of a name stand at the right distance.
    const __m128i r = _mm_set1_epi8('R'), e = _mm_set1_epi8('e'), c = _mm_set1_epi8('C'), g = _mm_set1_epi8('G');
    for (; end - p >= static_cast<ptrdiff_t>(16 + kChangeLog.size() - 1); p += 16) {
        auto at = [p](size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
        const __m128i rowState = _mm_and_si128(_mm_cmpeq_epi8(at(0), r), _mm_cmpeq_epi8(at(kRowState.size() - 1), e));
        const __m128i changeLog =
            _mm_and_si128(_mm_cmpeq_epi8(at(0), c), _mm_cmpeq_epi8(at(kChangeLog.size() - 1), g));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(rowState, changeLog))); mask != 0;
             mask &= mask - 1) {
            const std::string_view here(p + __builtin_ctz(mask), kChangeLog.size());
            if (here.starts_with(kRowState) || here == kChangeLog) return true;
        }
    }
#endif
    const std::string_view rest(p, static_cast<size_t>(end - p));
    return rest.find(kRowState) != std::string_view::npos || rest.find(kChangeLog) != std::string_view::npos;
}

// A call that failed before its request went out raises the system's own text for the failure (the
// operating system's for a socket error, the transport's otherwise); one whose request went out but whose
// reply never came whole raises the fixed connection text.
[[noreturn]] void RaiseTransportError(CURL* h, CURLcode code, const char* errorBuffer)
{
    long sent = 0;
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sent);
    if (sent > 0) throw EDumoError(kNetConnectError);
    long osError = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osError);
    if (osError != 0) throw EDumoError(std::system_category().message(static_cast<int>(osError)));
    throw EDumoError(errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(code)));
}

// A busy read goes again after the pause the service asks for and this much more, twice as much more each next
// time; one the service asks to wait longer than the longest is refused at once.
constexpr long kFirstBusyPauseMs = 100;
constexpr long kLongestBusyPauseMs = 5000;

// The routes the service runs as reads only (it refuses a script of them that writes): sending one again
// stores nothing twice.
bool IsRead(std::string_view route)
{
    return EqualsNoCase(route, "DALURL_ServerScript_SelectFromSql") || EqualsNoCase(route, "DALURL_ServerScript_SelectFromSP");
}

// One POST of the body; the reply's status (the reply itself in `reply`). Raises on a transport failure.
long PostOnce(const std::string& url, const std::string& body, const TNetTimeouts& limits, CurlReply& reply)
{
    CurlHandle curl;
    if (!curl.get()) throw EDumoError(kNetConnectError);
    curl.AddHeader("Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
    if (!TrimBlanks(CurrentUser.Token).empty()) curl.AddHeader("Authorization: Bearer " + CurrentUser.Token);
    curl.AddHeader("Expect:");   // no 100-continue round trip for large bodies

    CURL* h = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.headers());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &reply);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.ConnectMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.TotalMs);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A list of tens of megabytes arrives in pieces of this size: the default 16 KB cost a call into
    // the socket and into OnBody per piece.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024);
    // The base URL comes from the directory service: it may name a web host, never a local file
    // or another protocol.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    const CURLcode done = curl_easy_perform(h);
    if (done != CURLE_OK) RaiseTransportError(h, done, errorBuffer);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace

void SetNetTimeouts(const std::optional<TNetTimeouts>& timeouts)
{
    std::lock_guard lock(gTimeoutMutex);
    gTimeouts = timeouts;
}

TNetTimeouts GetNetTimeouts()
{
    {
        std::lock_guard lock(gTimeoutMutex);
        if (gTimeouts) return *gTimeouts;
    }
    TNetTimeouts t;
    t.ConnectMs = SecondsSetting("NetConnectTimeout", t.ConnectMs);
    t.TotalMs = SecondsSetting("NetTimeout", t.TotalMs);
    return t;
}

std::string EncodeRequestBody(const std::string& xmlText)
{
    std::string body = "=";
    AppendUrlEncodedBase64(body, xmlText);
    return body;
}

TNetRequest::TNetRequest() = default;

TNetRequest::~TNetRequest() = default;

void TNetRequest::AddParam(const std::string& name, const std::string& value)
{
    AppendParamRow(Params, name, "", "", 0, value, std::string());
}

void TNetRequest::AddPacketParam(const std::string& name, const TDataPacket& packet)
{
    std::string text;
    if (HasChangeLog(packet.Xml())) {
        TDataSet temp;
        temp.SetData(packet);
        temp.MergeChangeLog();
        text = Base64Encode(temp.XmlData());
    } else {
        text = Base64Encode(packet.Xml());
    }
    AppendParamRow(Params, name, "", "", 0, std::string(), std::move(text));
}

void TNetRequest::SetParams(const TDataPacket& packet)
{
    Params.SetData(packet);
    Params.LogChanges = false;
}

std::string TNetRequest::GetParamsXml()
{
    Params.MergeChangeLog();
    return Params.XmlData();
}

std::string TNetRequest::HttpPost(const std::string& path, const std::string& xmlText, bool resendWhenBusy)
{
    const std::string url = GetBaseUrl() + path;
    const std::string body = EncodeRequestBody(xmlText);
    const TNetTimeouts limits = GetNetTimeouts();
    const auto started = std::chrono::steady_clock::now();
    for (int resent = 0;; ++resent) {
        CurlReply reply;
        const long status = PostOnce(url, body, limits, reply);
        std::string text = reply.body.TakeText();
        if (text.compare(0, 5, "<?xml") == 0) {
            tables_ = reply.body.TakeTables();
            return text;
        }
        // A busy refusal says when to come again: a read then goes again after that pause and a little more,
        // more each time, within the call's time limit.
        if (resendWhenBusy && status == 503 && reply.refusal && reply.retryAfterSeconds && resent < limits.BusyResends &&
            *reply.retryAfterSeconds <= kLongestBusyPauseMs / 1000) {
            const long pauseMs = *reply.retryAfterSeconds * 1000 + (kFirstBusyPauseMs << resent);
            const long spentMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       std::chrono::steady_clock::now() - started).count());
            if (spentMs + pauseMs < limits.TotalMs) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                continue;
            }
        }
        WriteLog(text);
        // The service states why it refused; anything else is an unusable reply.
        if (reply.refusal && !text.empty()) throw EDumoError(text);
        throw EDumoError(kNetReplyError);
    }
}

void TNetRequest::Execute(const std::string& routeName)
{
    // A path from the server that does not start at the root could redirect the call to another
    // host or port (BaseUrl + "@evil" or ":8080").
    const std::string path(TrimBlanks(RouteTable().GetPath(routeName)));
    if (path.empty() || path[0] != '/') throw EDumoError(kRouteTableError);
    Load(HttpPost(path, GetParamsXml(), IsRead(routeName)));
}

void TNetRequest::ReadReply(std::string_view text)
{
    TReplyReceiver receiver;
    receiver.Feed(text);
    tables_ = receiver.TakeTables();
    Load(receiver.TakeText());
}

void TNetRequest::Load(std::string&& markedText)
{
    // Read in the text itself: no copy of it is needed.
    LoadDataSetInPlace(Reply, std::move(markedText));
    Reply.First();
}

std::string TNetRequest::GetValue(const std::string& name)
{
    if (!Reply.Active() || Reply.IsEmpty()) return {};
    if (!name.empty() && !Reply.FindRow(name)) return {};
    TField* f = Reply.FindField("value");
    return f ? f->AsString() : std::string();
}

const TReplyReceiver::Table* TNetRequest::CurrentTable()
{
    TField* f = Reply.FindField("textvalue");
    if (!f) return nullptr;
    const std::optional<size_t> mark = TReplyReceiver::MarkOf(CurrentText(Reply, *f));
    return mark && *mark < tables_.size() ? &tables_[*mark] : nullptr;
}

std::string TNetRequest::GetText(const std::string& name)
{
    return GetPacket(name).Xml();
}

TDataPacket TNetRequest::GetPacket(const std::string& name)
{
    if (!Reply.Active() || Reply.IsEmpty()) return {};
    if (!name.empty() && !Reply.FindRow(name)) return {};
    const TReplyReceiver::Table* table = CurrentTable();
    if (!table) return {};
    if (!table->error.empty()) throw EConvertError(table->error);
    return table->packet;
}

// The reply table as the service wrote it: each table's text in its row again.
TDataPacket TNetRequest::GetReplyPacket() const
{
    if (tables_.empty() || !Reply.Active()) return Reply.Data();
    TDataSet whole;
    whole.SetData(Reply.Data());
    whole.LogChanges = false;
    TField& text = whole.FieldByName("textvalue");
    for (whole.First(); !whole.Eof(); whole.Next()) {
        const std::optional<size_t> mark = text.IsNull() ? std::nullopt : TReplyReceiver::MarkOf(text.AsString());
        if (!mark || *mark >= tables_.size()) continue;
        std::string symbols;
        AppendUnbrokenBase64(symbols, tables_[*mark].packet.Xml());
        whole.Edit();
        text.SetAsString(symbols);
        whole.Post();
    }
    return whole.Data();
}
