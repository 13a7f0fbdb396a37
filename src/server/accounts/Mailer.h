#pragma once
// Mail of the account service: plain-text messages over SMTP (libcurl) to the host the settings name.
#include <string>

namespace accounts {

struct MailSettings {
    std::string url;        // "smtp://host:port" or "smtps://host:port"; empty: no mail can be sent
    std::string from;       // sender address
    std::string user, password;   // SMTP login, when the host asks for one
};

// Sends one UTF-8 text message; std::runtime_error when the host does not take it.
void SendMail(const MailSettings& settings, const std::string& to, const std::string& subject, const std::string& body);

}  // namespace accounts
