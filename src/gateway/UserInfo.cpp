/*
 * Holds the session's user and runs the login. GetWebHost points BaseUrl at the account's data
 * host. BackEndLogin takes the token, server date and price type. Login then appends the server's
 * routes and reads the operator record into a copy of the user, which replaces it only when every
 * step has passed. Login restores the user and BaseUrl on a false step or an exception, and the
 * handlers set by SetUserMessageHandlers show its messages.
 */
#include "gateway/UserInfo.h"
#include "core/Rights.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "gateway/BaseUrl.h"
#include "core/Errors.h"
#include "gateway/NameValueDataSet.h"
#include "gateway/ParamDataSet.h"
#include "gateway/ReplyDataSet.h"
#include "gateway/RouteTable.h"
#include "gateway/TextConfig.h"
#include "gateway/WebHelper.h"

TUserInfo CurrentUser;
std::string LoginAccount;
std::string ClosedMonth = "2000.12";

bool TUserInfo::HasRight(int index) const
{
    // Rights are 1-based: with "101", rights 1 and 3 are granted, 2 is not, and 0 or 4 is out of
    // range and false.
    return index >= 1 && index <= static_cast<int>(Rights.size()) && Rights[static_cast<size_t>(index) - 1] == '1';
}

void TUserInfo::SetRights(const std::string& rights)
{
    Rights = rights;
}

// ---- the login

namespace {

// Null until SetUserMessageHandlers; every use checks for null, so without handlers nothing is
// shown.
TUserMessage infoHandler = nullptr;
TUserMessage errorHandler = nullptr;

constexpr const char* kClerkType = "营业员";
constexpr const char* kAdministrator = "管理员";

// A reply table of the login routes, rows looked up by name without regard to case.
class TLoginReply {
public:
    explicit TLoginReply(const TDataPacket& packet) { reply_.SetData(packet); }
    bool Has(const std::string& name) { return reply_.FindRow(name); }
    std::string Value(const std::string& name)
    {
        return reply_.FindRow(name) ? reply_.FieldByName("value").AsString() : std::string();
    }
    // The reply must hold "ReturnValue" equal to "ok", matched with case.
    bool IsOk() { return Has("ReturnValue") && Value("ReturnValue") == "ok"; }

private:
    TReplyDataSet reply_;
};

// The whole text must be a number with no blanks or '+': "12" gives 12, while "12 " and "" raise.
int ParseInteger(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::unique_ptr<TParamDataSet> RawParams(const std::vector<std::pair<std::string, std::string>>& rows)
{
    auto params = CreateParamDataSet();
    // Each pair becomes a parameter row with empty type columns.
    for (const auto& [name, value] : rows)
        AppendParamRow(*params, name, "", "", 0, value, std::nullopt);
    return params;
}

}  // namespace

void SetUserMessageHandlers(TUserMessage info, TUserMessage error)
{
    infoHandler = info;
    errorHandler = error;
}

std::string DirectoryUrl()
{
    const std::string url = TTextConfig::GetStr("DirectoryUrl");
    return url.empty() ? std::string(kDefaultDirectoryUrl) : url;
}

bool TUserInfo::CheckRight(int index) const
{
    if (HasRight(index))
        return true;
    if (infoHandler)
        infoHandler(kNoRightMessage);
    return false;
}

bool TUserInfo::GetWebHost(const std::string& account)
{
    // BaseUrl must name the directory for this call and is restored on return and on an exception,
    // so only a success below changes it.
    const std::string saved = GetBaseUrl();
    TDataPacket packet;
    SetBaseUrl(DirectoryUrl());
    try {
        auto params = RawParams({{"UserAccount", account}});
        packet = TWebHelper::CallRaw("DALURL_Login_GetWebHost", params.get());
    } catch (...) {
        SetBaseUrl(saved);
        throw;
    }
    SetBaseUrl(saved);
    TLoginReply reply(packet);
    // A refusal, or a reply without "webhost", leaves BaseUrl as it was.
    if (!reply.IsOk() || !reply.Has("webhost"))
        return false;
    SetBaseUrl(reply.Value("webhost"));
    return true;
}

bool TUserInfo::BackEndLogin(const std::string& userName, const std::string& password, const std::string& account)
{
    if (!StartsWithNoCase(GetBaseUrl(), "https://") && TTextConfig::GetStr("AllowHttpLogin") != "1")
        throw EDumoError("数据主机不是https地址，密码不能以明文发送！（本机测试服务可在dumoconfig.txt中设置AllowHttpLogin=1）");
    auto params = RawParams({{"UserName", userName}, {"Password", password}, {"UserAccount", account}});
    TLoginReply reply(TWebHelper::CallRaw("DALURL_Login_BackEnd", params.get()));
    if (!reply.IsOk() || !reply.Has("id_token"))
        return false;
    const std::string token = reply.Value("id_token");
    // Read everything before anything is taken, so a bad date or number leaves the user as it was.
    const TDateTime serverDate = reply.Has("serverdate") ? StrToDateTime(reply.Value("serverdate")) : ServerDate;
    const int priceType = reply.Has("pricetype") ? ParseInteger(reply.Value("pricetype")) : PriceType;
    Token = token;
    ServerDate = serverDate;
    PriceType = priceType;
    return true;
}

bool TUserInfo::Login(const std::string& userName, const std::string& password, const std::string& account)
{
    // The whole user and the URL are copied so that every failure path can put both back.
    const TUserInfo saved = *this;
    const std::string savedUrl = GetBaseUrl();
    auto rollBack = [&] {
        *this = saved;
        SetBaseUrl(savedUrl);
    };
    try {
        if (!GetWebHost(account)) {
            rollBack();
            if (errorHandler)
                errorHandler(kUnknownAccountMessage);
            return false;
        }
        if (!BackEndLogin(userName, password, account)) {
            rollBack();
            return false;
        }
        // rollBack does not touch the route table, so rows appended here stay even when a later
        // step fails.
        RouteTable().AddRoutes(TWebHelper::SelectData("DALURL_Login_GetRouteTable"));

        // The operator by the whole name as typed, blanks included.
        auto filter = CreateNameValueDataSet();
        filter->AppendRecord({Value("username"), Value(userName)});
        TDataSet op;
        op.SetData(TWebHelper::SelectData("DALURL_Operator_ByName", filter.get()));
        const bool hasRow = op.Active() && !op.IsEmpty();
        op.First();
        // With no row, or no such field, the value is an empty string.
        auto text = [&](const char* field) {
            TField* f = hasRow ? op.FindField(field) : nullptr;
            return f ? f->AsString() : std::string();
        };
        TField* super = hasRow ? op.FindField("bSuper") : nullptr;
        TUserInfo next = *this;
        next.UserName = text("cUserName");
        next.PasswordHash = text("cPassword");
        next.IsSuper = super ? super->AsBoolean() : false;
        next.Rights = text("cRight");
        next.UserType = text("cType");
        next.StoreName = text("cClass");
        next.StoreCode = text("cWhCode");
        // Only the exact clerk type gives kind 2; its store code must then be a plain integer
        // ("007" gives 7), or ParseInteger raises and the whole login is rolled back.
        if (next.UserType != kClerkType) {
            next.UserKind = 1;
            next.StoreId = 0;
        } else {
            next.UserKind = 2;
            next.StoreId = ParseInteger(next.StoreCode);
        }
        // The administrator name gets every right, rights::kCount characters of "1".
        if (next.UserName == kAdministrator)
            next.Rights = std::string(rights::kCount, '1');
        *this = next;
        return true;
    } catch (...) {
        rollBack();
        throw;
    }
}
