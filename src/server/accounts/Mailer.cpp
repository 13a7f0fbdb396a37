/*
 * Sends one plain-text mail through libcurl's SMTP support. The message is built as headers plus a
 * base64 body in an Upload, which ReadUpload feeds to libcurl piece by piece. SendMail checks the
 * addresses, sets the handle's envelope, limits and optional login, performs the transfer, and
 * frees the recipient list before reporting any failure.
 */
#include "server/accounts/Mailer.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/Codec.h"

namespace accounts {
namespace {

struct Upload {
    std::string data;
    size_t sent = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t n, void* user) {
    auto* u = static_cast<Upload*>(user);
    // Continues from where the previous call stopped. Returning 0 once everything is sent tells
    // libcurl the upload is over.
    const size_t left = u->data.size() - u->sent;
    const size_t take = std::min(left, size * n);
    std::memcpy(buffer, u->data.data() + u->sent, take);
    u->sent += take;
    return take;
}

// An address for the envelope and headers: no line breaks or angle brackets can come from a caller.
std::string Address(const std::string& a) {
    // A CR or LF would start a new header or command line, and an angle bracket would break out of
    // the <> the address is wrapped in.
    if (a.find_first_of("\r\n<>") != std::string::npos) throw std::runtime_error("bad mail address");
    return a;
}

// "<address>", as the envelope carries it.
std::string Bracketed(const std::string& address) {
    std::string s;
    s.reserve(address.size() + 2);
    s += '<';
    s += address;
    s += '>';
    return s;
}

}  // namespace

void SendMail(const MailSettings& settings, const std::string& to, const std::string& subject, const std::string& body) {
    if (settings.url.empty()) throw std::runtime_error("no mail host is set");
    static std::once_flag once;
    // curl_global_init is not thread-safe, so it runs once per process, before the first handle is
    // made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // The handle is released by curl_easy_cleanup on every exit, including throws.
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw std::runtime_error("cannot create a mail connection");
    Upload u;
    std::string encodedBody = Base64Encode(body);
    // The subject becomes a UTF-8 encoded word and the body is base64, so text of any script
    // passes through channels limited to 7-bit ASCII.
    u.data = "From: <" + Address(settings.from) + ">\r\nTo: <" + Address(to) + ">\r\nSubject: =?UTF-8?B?" +
             Base64Encode(subject) + "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" + encodedBody + "\r\n";
    CURL* h = curl.get();
    const std::string from = Bracketed(Address(settings.from));
    // The recipient list must live until curl_easy_perform returns.
    curl_slist* rcpt = curl_slist_append(nullptr, Bracketed(Address(to)).c_str());
    curl_easy_setopt(h, CURLOPT_URL, settings.url.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &u);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 20000L);
    // Timeouts must not rely on signals in a threaded server.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Only smtp and smtps schemes are accepted from settings.url.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (!settings.user.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, settings.password.c_str());
        // A login travels only over TLS (smtps, or STARTTLS that must succeed).
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    const CURLcode rc = curl_easy_perform(h);
    // Freed before the failure is thrown, so it is not leaked.
    curl_slist_free_all(rcpt);
    if (rc != CURLE_OK) throw std::runtime_error(std::string("mail not sent: ") + curl_easy_strerror(rc));
}

}  // namespace accounts
