#pragma once
// A stand-in provider with one account, and settings that point the library at it.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "SmsStandIn.h"
#include "sms/SmsService.h"

inline constexpr int kTestAccountId = 70421;
inline const std::string kTestUser = "shop01";
inline const std::string kTestPassword = "pw-1";

struct TSmsStandInFixture {
    // The balance is the number of messages the account can send. Each recipient costs one.
    explicit TSmsStandInFixture(int balance = 100) : standIn(kTestAccountId)
    {
        standIn.AddAccount(kTestUser, kTestPassword, balance);
    }
    TSmsSettings Settings(long timeoutMs = 5000) const
    {
        TSmsSettings s;
        s.ServiceUrl = standIn.Url();
        s.AccountId = kTestAccountId;
        s.HasAccountId = true;
        s.RechargePhone = "400-000-0000";
        s.AllowHttp = true;
        s.TimeoutMs = timeoutMs;
        s.ConnectTimeoutMs = 2000;
        return s;
    }
    TSmsStandIn standIn;
};

// A folder with a settings file, the way the library finds it beside itself.
inline std::string WriteSmsConfigFolder(const std::string& name, const std::string& url, const std::string& extra = {})
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("dumo-sms-" + name + "-" +
                                                                               std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The folder name carries the process id, so concurrent test processes get separate folders.
    // The returned path ends in a slash, so a file name can be appended directly.
    std::ofstream(dir / "dumoconfig.txt") << "DirectoryUrl=http://127.0.0.1:1/dress\n[RClient]\nServiceUrl=" << url
                                          << "\nAccountId=" << kTestAccountId
                                          << "\nAllowHttp=1\nRechargePhone=400-000-0000\nTimeoutMs=3000\n"
                                          << extra;
    return dir.string() + "/";
}
