/*
 * Client side of account registration: each request goes through Call, which turns name/value
 * pairs into a parameter set, points the web helper at the account service without the user's
 * token for that one call, and reads the reply's name/value/textvalue rows. Init yields a decoded
 * vcode text and a session id, and that session id is then passed to GetEmailCode and
 * InsertRegInfo. The Check functions validate form fields by throwing EDumoError with a message
 * meant for the user.
 */
#include "update/SignUp.h"

#include <map>
#include <utility>
#include <vector>

#include "core/Codec.h"
#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "gateway/BaseUrl.h"
#include "gateway/ParamDataSet.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"

namespace {

// The named rows of a reply: value and the decoded textvalue.
struct TNamedRows {
    // Keyed by name; emplace keeps the first row when a name repeats.
    std::map<std::string, std::pair<std::string, std::string>> rows;
    explicit TNamedRows(const TDataPacket& packet)
    {
        TDataSet ds;
        ds.SetData(packet);
        // An inactive set, or one without a name field, leaves the map empty, so every lookup then
        // reads as an empty string.
        if (!ds.Active())
            return;
        TField* name = ds.FindField("name");
        TField* value = ds.FindField("value");
        TField* text = ds.FindField("textvalue");
        if (!name)
            return;
        for (ds.First(); !ds.Eof(); ds.Next())
            rows.emplace(name->AsString(), std::make_pair(value ? value->AsString() : std::string(),
                                                           text ? Base64Decode(text->AsString()) : std::string()));
    }
    std::string Value(const std::string& n) const
    {
        const auto it = rows.find(n);
        return it == rows.end() ? std::string() : it->second.first;
    }
    std::string Text(const std::string& n) const
    {
        const auto it = rows.find(n);
        return it == rows.end() ? std::string() : it->second.second;
    }
    bool Has(const std::string& n) const { return rows.count(n) > 0; }
};

// The account service for the length of one call: its address instead of the data host, and no token.
class TAccountServiceCall {
public:
    // Saves the current base URL and token before replacing them; the destructor puts both back
    // even when the call throws, and copying is deleted so they are restored only once.
    explicit TAccountServiceCall(const std::string& url) : url_(GetBaseUrl()), token_(CurrentUser.Token)
    {
        SetBaseUrl(url);
        CurrentUser.Token.clear();
    }
    ~TAccountServiceCall()
    {
        SetBaseUrl(url_);
        CurrentUser.Token = token_;
    }
    TAccountServiceCall(const TAccountServiceCall&) = delete;
    TAccountServiceCall& operator=(const TAccountServiceCall&) = delete;

private:
    std::string url_, token_;
};

TNamedRows Call(const std::string& serviceUrl, const std::string& route,
                const std::vector<std::pair<std::string, std::string>>& rows)
{
    // Checked before the swap, so a missing address changes no global state.
    if (serviceUrl.empty())
        throw EDumoError("未设置账号注册服务地址（AccountServiceUrl）");
    TParamDataSet params;
    for (const auto& [name, value] : rows)
        AppendParamRow(params, name, "", "", 0, value, std::nullopt);
    TAccountServiceCall swap(serviceUrl);
    // The reply is parsed while the swap is still alive; the base URL and token come back only
    // after TNamedRows has been built.
    return TNamedRows(TWebHelper::CallRaw(route, &params));
}

}  // namespace

std::string AccountServiceUrl()
{
    return TTextConfig::GetStr("AccountServiceUrl");
}

void CheckAccountNameLength(const std::string& name)
{
    // Measured by GbkByteLength rather than by characters as the other checks are; the bounds 5
    // and 20 are both inclusive.
    const size_t bytes = GbkByteLength(name);
    if (bytes < 5 || bytes > 20)
        throw EDumoError("账号名长度应在5-20个字符之内，可以使用汉字！");
}

void CheckMobile(const std::string& mobile)
{
    // Only the character count is tested.
    if (Utf8CharCount(mobile) != 11)
        throw EDumoError("手机号输入错误！请检查。");
}

void CheckEmail(const std::string& email)
{
    const int n = Utf8CharCount(email);
    // Accepts 5 to 30 characters that contain at least one '@'.
    if (n < 5 || n > 30 || email.find('@') == std::string::npos)
        throw EDumoError("请填写正确的邮箱地址！");
}

void CheckPictureCode(const std::string& code)
{
    if (Utf8CharCount(code) != 5)
        throw EDumoError("图片验证码输入错误，请检查！");
}

void CheckEmailCode(const std::string& code)
{
    if (Utf8CharCount(code) != 6)
        throw EDumoError("邮箱验证码输入错误，请检查！");
}

std::string AccountTakenText(const std::string& name)
{
    return "账号名[" + name + "]已存在，注册其他账号名称！";
}

TSignUpClient::TSession TSignUpClient::Init()
{
    const TNamedRows reply = Call(serviceUrl_, "DALURL_RegAccount_Init", {});
    return {reply.Text("vcode"), reply.Value("sessionid")};
}

int TSignUpClient::GetAccountId(const std::string& name)
{
    const TNamedRows reply = Call(serviceUrl_, "DALURL_RegAccount_GetAccountId", {{"accountname", name}});
    const std::string id = reply.Value("id");
    try {
        // An empty id means 0; std::stoi reads "42abc" as 42 and throws on text without leading
        // digits or outside the int range, which becomes the network error.
        return id.empty() ? 0 : std::stoi(id);
    } catch (const std::exception&) {
        throw EDumoError("网络错误，返回数据不正确！");
    }
}

TSignUpClient::TAnswer TSignUpClient::GetEmailCode(const std::string& sessionId, const std::string& email,
                                                   const std::string& pictureCode)
{
    const TNamedRows reply = Call(serviceUrl_, "DALURL_RegAccount_GetEmailCode",
                                  {{"sessionid", sessionId}, {"email", email}, {"validatecode", pictureCode}});
    // ReturnValue is taken as sent, while vcode was Base64-decoded by TNamedRows.
    return {reply.Value("ReturnValue"), reply.Text("vcode")};
}

TSignUpClient::TAnswer TSignUpClient::InsertRegInfo(const std::string& sessionId, const std::string& name,
                                                          const std::string& mobile, const std::string& pictureCode,
                                                          const std::string& email, const std::string& emailCode)
{
    const TNamedRows reply = Call(serviceUrl_, "DALURL_RegAccount_InsertRegInfo",
                                  {{"sessionid", sessionId}, {"accountname", name}, {"mobile", mobile},
                                   {"validatecode", pictureCode}, {"email", email}, {"emailcode", emailCode}});
    return {reply.Value("ReturnValue"), reply.Text("vcode")};
}
