#pragma once
// The client of the outside SMS web service: SOAP 1.1 (document style, utf-8) over libcurl, four
// operations. Where the service is, the account number and the time-outs come from the "[RClient]"
// section of the settings file; none of them is written into the code. Transport errors, time-outs,
// HTTP errors and SOAP faults are raised as EDumoError with a text the user can act on.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Errors.h"

// What the library reads from "[RClient]".
struct TSmsSettings {
    std::string ServiceUrl;        // scheme://host[:port] of the provider; "/Service.asmx" is appended
    int AccountId = 0;             // the provider's account number, sent in Id
    bool HasAccountId = false;
    std::string RechargePhone;     // the provider's recharge number, shown when the balance runs out
    long ConnectTimeoutMs = 5000;
    long TimeoutMs = 30000;
    // The SMS password travels in every call: plain http is refused unless this is set (a local stand-in).
    bool AllowHttp = false;

    // From the settings file of the library; EDumoError when the address or the account is missing.
    static TSmsSettings Load();
    static TSmsSettings FromFile(const std::string& path);
    void Check() const;
    std::string Endpoint() const { return ServiceUrl + "/Service.asmx"; }
};

// The folder of the library's settings file (with a trailing "/"): the folder the library was loaded from.
std::string SmsConfigFolder();
void SetSmsConfigFolder(const std::string& folder);   // tests point it elsewhere; "" goes back
std::string SmsConfigPath();                           // SmsConfigFolder() + "dumoconfig.txt"

inline constexpr const char* kSmsNamespace = "http://sms.dumo.net/";

// The request body of one operation: a SOAP 1.1 envelope whose body holds the operation's element in
// the service's namespace with one child per parameter, in order.
std::string SoapEnvelope(const std::string& operation,
                         const std::vector<std::pair<std::string, std::string>>& parameters);
std::string SoapAction(const std::string& operation);   // kSmsNamespace + operation

// The "<operation>Result" element of a reply as name -> text pairs (a structure) or its own text
// (a scalar, under the name ""). A SOAP fault or a reply without the result raises EDumoError.
struct TSoapResult {
    std::vector<std::pair<std::string, std::string>> Members;
    std::string Text;
    bool Has(const std::string& name) const;
    std::string Get(const std::string& name) const;
    int GetInt(const std::string& name) const;   // EDumoError when missing or not a number
    int AsInt() const;
};
TSoapResult ParseSoapReply(const std::string& operation, int httpStatus, const std::string& body);

struct TBalanceState { int Balance = 0, Sended = 0, State = 0, Totaled = 0; };
struct TSendState { std::string FailPhone; bool HasFailPhone = false; int State = 0; int Id = 0; };

// The four operations the windows use. Each call is synchronous and bounded by the time-outs.
class TServiceSoap {
public:
    explicit TServiceSoap(TSmsSettings settings);
    TBalanceState GetBalance(const std::string& name, const std::string& psw);
    int UserLogin(const std::string& name, const std::string& psw);
    int UpdatePsw(const std::string& name, const std::string& oldPsw, const std::string& newPsw);
    TSendState SendMessage(const std::string& name, const std::string& psw, const std::string& message,
                           const std::string& phones, int64_t timestamp);
    const TSmsSettings& Settings() const { return settings_; }

private:
    TSoapResult Call(const std::string& operation, std::vector<std::pair<std::string, std::string>> params);
    TSmsSettings settings_;
};

// The result texts of a send and of a login.
std::string SendStateText(const TSendState& state, const std::string& rechargePhone);
// "" for a good login (> 0), otherwise the text the login is refused with.
std::string LoginRefusalText(int result);
inline constexpr const char* kSendOk = "发送成功";

// The account's client: balance, send, login check and password change.
class TZeroDot {
public:
    TZeroDot(std::string name, std::string psw);   // settings from the library's settings file
    TZeroDot(std::string name, std::string psw, TSmsSettings settings);
    int QueryBalance();
    // Sends to the numbers (joined by commas); answers the result text, "发送成功" when sent.
    std::string Send(const std::string& phones, const std::string& message);
    // True for a good login; raises the refusal text otherwise (never answers false).
    static bool CheckLogin(const std::string& name, const std::string& psw);
    static bool CheckLogin(const std::string& name, const std::string& psw, const TSmsSettings& settings);
    // True exactly when the service answers 1.
    static bool ChangePassword(const std::string& name, const std::string& oldPsw, const std::string& newPsw);
    static bool ChangePassword(const std::string& name, const std::string& oldPsw, const std::string& newPsw,
                               const TSmsSettings& settings);
    const std::string& Name() const { return name_; }

private:
    TServiceSoap service_;
    std::string name_, psw_;
};
