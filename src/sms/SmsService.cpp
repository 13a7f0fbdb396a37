/*
 * Implements the SMS provider's client. Settings come from the "[RClient]" section of
 * dumoconfig.txt in the library's folder. Each TServiceSoap call checks them, puts the account Id
 * first, builds a SOAP envelope, posts it with libcurl and parses the reply into a TSoapResult.
 * TZeroDot wraps one TServiceSoap with a name and password, and turns the service's codes into
 * user texts through SendStateText and LoginRefusalText. The config-folder override is the one
 * piece of mutable shared state and sits behind a mutex; libcurl's global init runs once, on the
 * first post.
 */
#include "sms/SmsService.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <charconv>
#include <mutex>
#include <pugixml.hpp>

#include "core/Codec.h"
#include "core/IniFile.h"
#include "core/TextUtil.h"
#include "core/XmlNames.h"

namespace {

constexpr const char* kSection = "RClient";

// Function-local statics give the override and its lock a defined initialisation on first use;
// SmsConfigFolder and SetSmsConfigFolder share them.
std::mutex& FolderMutex()
{
    static std::mutex m;
    return m;
}
std::string& FolderOverride()
{
    static std::string folder;
    return folder;
}

// Trims blanks and drops one leading '+', which std::from_chars rejects. The whole rest must then
// be a number: " +42 " gives 42, while "42x", "" and an out-of-range value give false.
bool ParseInt(std::string_view text, int& out)
{
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

// Element content: markup characters as entities; what XML cannot carry (control characters but tab and line
// breaks, U+FFFE, U+FFFF, bytes that are not UTF-8) left out or written as U+FFFD, so the provider's parser takes
// every envelope.
void AppendEscaped(std::string& out, std::string_view text)
{
    for (char c : XmlCharsOnly(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

// Element names without their prefix: replies may write "soap:Body" or "Body" with a default namespace.

size_t OnBody(char* data, size_t size, size_t n, void* user)
{
    // libcurl may deliver the body in several pieces. Each piece is appended to the string given
    // as CURLOPT_WRITEDATA, and returning the full byte count tells libcurl the piece was taken.
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

struct THttpReply {
    long Status = 0;
    std::string Body;
};

THttpReply Post(const TSmsSettings& settings, const std::string& action, const std::string& body)
{
    // curl_global_init is not thread-safe, so call_once runs it a single time across threads
    // before the first handle is made.
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* h = curl_easy_init();
    if (!h) throw EDumoError("无法连接短信平台：网络库初始化失败");
    struct curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, ("SOAPAction: \"" + action + "\"").c_str());
    // An empty Expect header stops libcurl from sending "Expect: 100-continue" and waiting for an
    // interim reply before it posts the body.
    headers = curl_slist_append(headers, "Expect:");
    THttpReply reply;
    char error[CURL_ERROR_SIZE] = {0};
    const std::string url = settings.Endpoint();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // CURLOPT_POSTFIELDS does not copy the data, so body must stay alive until curl_easy_perform
    // returns. It does, being a parameter of this call.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply.Body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, settings.ConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, settings.TimeoutMs);
    // NOSIGNAL keeps libcurl's time-outs from using signals, which matters when calls are made
    // from threads other than the main one.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Repeats Check's https rule at the transport level, so plain http is never spoken unless
    // AllowHttp is set.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, settings.AllowHttp ? "http,https" : "https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const CURLcode rc = curl_easy_perform(h);
    // The status stays 0 when no HTTP response arrived. A non-200 status is not treated as an
    // error here; ParseSoapReply judges it.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.Status);
    // The handle and the header list are freed before any throw below, so neither is left behind
    // on a failed transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    if (rc == CURLE_OPERATION_TIMEDOUT)
        throw EDumoError("短信平台没有在规定时间内应答（" + settings.ServiceUrl + "），请稍后再试。");
    if (rc != CURLE_OK)
        throw EDumoError("无法连接短信平台（" + settings.ServiceUrl + "）：" +
                         (error[0] ? std::string(error) : std::string(curl_easy_strerror(rc))));
    return reply;
}

}  // namespace

// ---- settings

std::string SmsConfigFolder()
{
    {
        std::lock_guard lock(FolderMutex());
        if (!FolderOverride().empty()) return FolderOverride();
    }
    Dl_info info{};
    // dladdr on this function's own address yields the file of the loaded library, so the settings
    // sit beside it rather than in the working folder. For example, "/opt/app/libsms.so" gives
    // "/opt/app/".
    if (dladdr(reinterpret_cast<void*>(&SmsConfigFolder), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) return path.substr(0, slash + 1);
    }
    // When the library's path cannot be found, the current working folder is used.
    return "./";
}

void SetSmsConfigFolder(const std::string& folder)
{
    std::lock_guard lock(FolderMutex());
    // Adds a trailing slash so SmsConfigPath can just append the file name: "/tmp/x" becomes
    // "/tmp/x/", while "" clears the override.
    FolderOverride() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string SmsConfigPath() { return SmsConfigFolder() + "dumoconfig.txt"; }

TSmsSettings TSmsSettings::Load() { return FromFile(SmsConfigPath()); }

TSmsSettings TSmsSettings::FromFile(const std::string& path)
{
    TIniFile ini(path);
    TSmsSettings s;
    s.ServiceUrl = std::string(TrimBlanks(ini.ReadString(kSection, "ServiceUrl")));
    while (!s.ServiceUrl.empty() && s.ServiceUrl.back() == '/') s.ServiceUrl.pop_back();
    // HasAccountId is false both when the key is missing and when its text is not a whole number;
    // Check then reports it.
    s.HasAccountId = ParseInt(ini.ReadString(kSection, "AccountId"), s.AccountId);
    s.RechargePhone = std::string(TrimBlanks(ini.ReadString(kSection, "RechargePhone")));
    s.ConnectTimeoutMs = ini.ReadInteger(kSection, "ConnectTimeoutMs", 5000);
    s.TimeoutMs = ini.ReadInteger(kSection, "TimeoutMs", 30000);
    // Zero or negative time-outs fall back to the defaults, since libcurl reads a zero time-out as
    // no limit.
    if (s.ConnectTimeoutMs <= 0) s.ConnectTimeoutMs = 5000;
    if (s.TimeoutMs <= 0) s.TimeoutMs = 30000;
    s.AllowHttp = ini.ReadBool(kSection, "AllowHttp", false);
    return s;
}

void TSmsSettings::Check() const
{
    if (ServiceUrl.empty())
        throw EDumoError("短信平台地址未设置：请在 dumoconfig.txt 的 [RClient] 中填写 ServiceUrl。");
    if (!HasAccountId)
        throw EDumoError("短信平台帐号未设置：请在 dumoconfig.txt 的 [RClient] 中填写 AccountId。");
    // The checks run in a fixed order (address, account, scheme, then plain http without
    // AllowHttp), so the first missing piece is the one reported.
    const bool https = StartsWithNoCase(ServiceUrl, "https://");
    const bool http = StartsWithNoCase(ServiceUrl, "http://");
    if (!https && !http) throw EDumoError("短信平台地址无效：" + ServiceUrl);
    if (http && !AllowHttp)
        throw EDumoError("短信平台地址不是 https，密码不能明文发送：" + ServiceUrl);
}

// ---- envelopes and replies

std::string SoapAction(const std::string& operation) { return std::string(kSmsNamespace) + operation; }

// The operation and the parameter names go in as given; only the values pass through
// AppendEscaped.
std::string SoapEnvelope(const std::string& operation,
                         const std::vector<std::pair<std::string, std::string>>& parameters)
{
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><";
    out += operation;
    out += " xmlns=\"";
    out += kSmsNamespace;
    out += "\">";
    for (const auto& [name, value] : parameters) {
        out += '<';
        out += name;
        out += '>';
        AppendEscaped(out, value);
        out += "</";
        out += name;
        out += '>';
    }
    out += "</";
    out += operation;
    out += "></soap:Body></soap:Envelope>";
    return out;
}

// A linear search in reply order. Used together with Get, it tells an empty value apart from an
// absent member, since Get answers "" for both.
bool TSoapResult::Has(const std::string& name) const
{
    for (const auto& m : Members)
        if (m.first == name) return true;
    return false;
}

// The first member with the name wins when a reply repeats one.
std::string TSoapResult::Get(const std::string& name) const
{
    for (const auto& m : Members)
        if (m.first == name) return m.second;
    return {};
}

// A missing member and a non-numeric text both raise, so a caller that treats a member as optional
// checks Has first, as GetBalance does.
int TSoapResult::GetInt(const std::string& name) const
{
    int v = 0;
    if (!Has(name) || !ParseInt(Get(name), v))
        throw EDumoError("短信平台的应答无法识别：缺少数值 " + name);
    return v;
}

int TSoapResult::AsInt() const
{
    int v = 0;
    if (!ParseInt(Text, v)) throw EDumoError("短信平台的应答无法识别：结果不是数值");
    return v;
}

TSoapResult ParseSoapReply(const std::string& operation, int httpStatus, const std::string& body)
{
    pugi::xml_document doc;
    // An empty or unparsable body leaves soapBody null; that case is reported only after the HTTP
    // status check.
    const bool parsed = !body.empty() && doc.load_buffer(body.data(), body.size());
    pugi::xml_node soapBody;
    if (parsed) soapBody = XmlChild(XmlChild(doc, "Envelope"), "Body");
    // A SOAP fault is looked for before the HTTP status because SOAP 1.1 services send faults with
    // status 500. Checking the status first would hide the fault's text behind "HTTP 500".
    if (soapBody) {
        if (pugi::xml_node fault = XmlChild(soapBody, "Fault")) {
            std::string text = XmlChild(fault, "faultstring").text().as_string();
            // faultstring is preferred; faultcode is used only when faultstring is empty.
            if (text.empty()) text = XmlChild(fault, "faultcode").text().as_string();
            throw EDumoError("短信平台返回错误：" + text);
        }
    }
    if (httpStatus != 200)
        throw EDumoError("短信平台返回错误：HTTP " + std::to_string(httpStatus));
    if (!soapBody) throw EDumoError("短信平台的应答无法识别：不是 SOAP 应答");
    // For the operation "GetBalance", the path is Body/GetBalanceResponse/GetBalanceResult.
    pugi::xml_node result = XmlChild(XmlChild(soapBody, operation + "Response"), operation + "Result");
    if (!result) throw EDumoError("短信平台的应答无法识别：缺少 " + operation + "Result");
    TSoapResult r;
    for (pugi::xml_node c = result.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) r.Members.emplace_back(std::string(XmlLocalName(c.name())), c.text().as_string());
    r.Text = result.text().as_string();
    return r;
}

// ---- the service

TServiceSoap::TServiceSoap(TSmsSettings settings) : settings_(std::move(settings)) {}

TSoapResult TServiceSoap::Call(const std::string& operation, std::vector<std::pair<std::string, std::string>> params)
{
    // The settings are checked on every call, so a misconfigured file fails before any network
    // traffic.
    settings_.Check();
    // Id goes first, so every envelope carries the account number ahead of the operation's own
    // parameters.
    params.insert(params.begin(), {"Id", std::to_string(settings_.AccountId)});
    const THttpReply reply = Post(settings_, SoapAction(operation), SoapEnvelope(operation, params));
    return ParseSoapReply(operation, static_cast<int>(reply.Status), reply.Body);
}

TBalanceState TServiceSoap::GetBalance(const std::string& name, const std::string& psw)
{
    const TSoapResult r = Call("GetBalance", {{"Name", name}, {"Psw", psw}});
    TBalanceState s;
    // Balance is required and raises when absent; the other members keep 0 when the reply omits
    // them.
    s.Balance = r.GetInt("Balance");
    if (r.Has("Sended")) s.Sended = r.GetInt("Sended");
    if (r.Has("State")) s.State = r.GetInt("State");
    if (r.Has("Totaled")) s.Totaled = r.GetInt("Totaled");
    return s;
}

int TServiceSoap::UserLogin(const std::string& name, const std::string& psw)
{
    return Call("UserLogin", {{"Name", name}, {"Psw", psw}}).AsInt();
}

int TServiceSoap::UpdatePsw(const std::string& name, const std::string& oldPsw, const std::string& newPsw)
{
    return Call("UpdatePsw", {{"Name", name}, {"OldPsw", oldPsw}, {"NewPsw", newPsw}}).AsInt();
}

TSendState TServiceSoap::SendMessage(const std::string& name, const std::string& psw, const std::string& message,
                                     const std::string& phones, int64_t timestamp)
{
    const TSoapResult r = Call("SendMessage", {{"Name", name},
                                               {"Psw", psw},
                                               {"Message", message},
                                               {"Phone", phones},
                                               {"Timestamp", std::to_string(timestamp)}});
    TSendState s;
    s.State = r.GetInt("State");
    if (r.Has("Id")) s.Id = r.GetInt("Id");
    s.HasFailPhone = r.Has("FailPhone");
    s.FailPhone = r.Get("FailPhone");
    return s;
}

// ---- texts

std::string SendStateText(const TSendState& state, const std::string& rechargePhone)
{
    // States -1 and -10 share one text, and unknown states get a similar text ending in '!'. State
    // -13 shows the keyword the service returns in FailPhone.
    switch (state.State) {
    case 1: return kSendOk;
    case -1:
    case -10: return "发送失败";
    case -5: return "发送短信内容为空";
    case -6: return "短信内容过长";
    case -7: return "发送号码为空";
    case -8: return "余额不足, 请充值后再发！充值电话：" + rechargePhone;
    case -13: return "内容信息含关键字:" + state.FailPhone;
    default: return "发送失败!";
    }
}

std::string LoginRefusalText(int result)
{
    // Any positive result is a good login. Zero and the listed negatives have their own texts, and
    // other negatives get the generic one.
    if (result > 0) return {};
    switch (result) {
    case -4: return " 不是普通帐户 ";
    case -3: return " 用户或密码错误 ";
    case -2: return " 帐户信息错误 ";
    case 0: return " 帐户处于禁止使用状态 ";
    default: return "调用接口失败";
    }
}

// ---- the account's client

TZeroDot::TZeroDot(std::string name, std::string psw) : TZeroDot(std::move(name), std::move(psw), TSmsSettings::Load()) {}

TZeroDot::TZeroDot(std::string name, std::string psw, TSmsSettings settings)
    : service_(std::move(settings)), name_(std::move(name)), psw_(std::move(psw))
{
}

int TZeroDot::QueryBalance() { return service_.GetBalance(name_, psw_).Balance; }

std::string TZeroDot::Send(const std::string& phones, const std::string& message)
{
    // The timestamp is sent as 0. The numeric state is turned into text, so callers compare the
    // result with kSendOk.
    return SendStateText(service_.SendMessage(name_, psw_, message, phones, 0), service_.Settings().RechargePhone);
}

bool TZeroDot::CheckLogin(const std::string& name, const std::string& psw)
{
    return CheckLogin(name, psw, TSmsSettings::Load());
}

bool TZeroDot::CheckLogin(const std::string& name, const std::string& psw, const TSmsSettings& settings)
{
    TServiceSoap service(settings);
    // A result of 5 passes; -3 yields the wrong-user text, which is then raised.
    const std::string refusal = LoginRefusalText(service.UserLogin(name, psw));
    if (!refusal.empty()) throw EDumoError(refusal);
    return true;
}

bool TZeroDot::ChangePassword(const std::string& name, const std::string& oldPsw, const std::string& newPsw)
{
    return ChangePassword(name, oldPsw, newPsw, TSmsSettings::Load());
}

bool TZeroDot::ChangePassword(const std::string& name, const std::string& oldPsw, const std::string& newPsw,
                              const TSmsSettings& settings)
{
    TServiceSoap service(settings);
    // Any answer other than 1 gives false, while transport and SOAP errors still raise through
    // Call.
    return service.UpdatePsw(name, oldPsw, newPsw) == 1;
}
