#pragma once
// The account sign-up without widgets: the checks of the sign-up window and the calls to the account service.
// Every call points the process's base URL at the account service and puts it back afterwards, also when the
// call raises; the session's token is not sent to that service.
#include <string>

inline constexpr const char* kSignUpSucceeded =
    "新账号注册成功！账号的“管理员”用户密码，将在5分钟内发到您填写的邮箱地址!";
inline constexpr const char* kEmailCodeSent = "邮箱验证码已发到您填写的邮箱，请进入邮箱查看！";
inline constexpr int kEmailCodeSeconds = 180;

// The account service: "AccountServiceUrl" in dumoconfig.txt (scheme, host, port and "/dressbe"); empty when
// this installation offers no sign-up.
std::string AccountServiceUrl();

// The checks, each on the trimmed text; they raise EDumoError with the window's message.
void CheckAccountNameLength(const std::string& name);   // 5 to 20 bytes in GBK
void CheckMobile(const std::string& mobile);            // 11 characters
void CheckEmail(const std::string& email);              // 5 to 30 characters with "@"
void CheckPictureCode(const std::string& code);         // 5 characters
void CheckEmailCode(const std::string& code);           // 6 characters
// Format("账号名[%s]已存在，注册其他账号名称！")
std::string AccountTakenText(const std::string& name);

class TSignUpClient {
public:
    explicit TSignUpClient(std::string serviceUrl) : serviceUrl_(std::move(serviceUrl)) {}

    struct TSession {
        std::string Picture;     // JPEG bytes of the picture code; empty when the reply has none
        std::string SessionId;
    };
    TSession Init();
    int GetAccountId(const std::string& name);   // 0: the name is free
    struct TAnswer {
        std::string ReturnValue;   // "ok", or the text to show
        std::string Picture;       // a new picture code after a refusal, when the service sends one
    };
    // The e-mail code is sent for a right picture code (each picture code sends one mail).
    TAnswer GetEmailCode(const std::string& sessionId, const std::string& email, const std::string& pictureCode);
    TAnswer InsertRegInfo(const std::string& sessionId, const std::string& name, const std::string& mobile,
                          const std::string& pictureCode, const std::string& email, const std::string& emailCode);

private:
    std::string serviceUrl_;
};
