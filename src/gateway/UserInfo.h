#pragma once
// Who is logged in: the operator, its rights, the bearer token of every data call, the server's date.
#include <string>

#include "core/DateTime.h"

class TUserInfo {
public:
    std::string UserName;
    std::string PasswordHash;
    bool IsSuper = false;
    std::string Rights;        // one character per right, right n granted when character n is "1"
    std::string UserType;      // "营业员" marks a clerk
    std::string StoreName;
    std::string StoreCode;
    int UserKind = 0;          // 1 back office, 2 clerk
    std::string Token;
    TDateTime ServerDate = 0;
    int StoreId = 0;
    int PriceType = 0;

    bool HasRight(int index) const;
    void SetRights(const std::string& rights);
    // HasRight; when it is false the user is told so in an information box.
    bool CheckRight(int index) const;

    // The login: the account's data host from the directory, the back-end login and its token, the
    // route table, the operator's record. All or nothing: when any step fails or raises, the user,
    // the token and BaseUrl are as they were before the attempt.
    bool Login(const std::string& userName, const std::string& password, const std::string& account);
    // BaseUrl := the account's data host; false (BaseUrl unchanged) when the directory does not know it.
    bool GetWebHost(const std::string& account);
    // Token, server date and price type from the data host; false when it refuses the user or sends no
    // token. The password is sent only to an https host unless "AllowHttpLogin" is "1".
    bool BackEndLogin(const std::string& userName, const std::string& password, const std::string& account);
};

extern TUserInfo CurrentUser;
extern std::string LoginAccount;    // the account typed at the last successful login
extern std::string ClosedMonth;     // "yyyy.MM" of the last month closed for stock; "2000.12" when none

// The boxes the session shows, supplied by the windows layer: information ("信息") and error ("提示").
using TUserMessage = void (*)(const std::string& text);
void SetUserMessageHandlers(TUserMessage info, TUserMessage error);

// The directory endpoint of the login's first step: "DirectoryUrl" in dumoconfig.txt, else the local one.
std::string DirectoryUrl();
inline constexpr const char* kDefaultDirectoryUrl = "http://127.0.0.1:9001/dress";
inline constexpr const char* kNoRightMessage = "对不起，您没有操作此功能的权限，请与系统管理员联系！";
inline constexpr const char* kUnknownAccountMessage = "账号不存在，请重新输入！";
