#include "SmsStandIn.h"

#include <httplib.h>

#include <algorithm>
#include <pugixml.hpp>
#include <thread>

#include "core/XmlNames.h"
#include "sms/SmsService.h"

namespace {


// Only &, < and > are escaped, because results land in element text, never in attributes. For
// example, "a<b" becomes "a&lt;b".
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// The fragment is inserted unescaped, so callers escape any text themselves.
std::string Envelope(const std::string& inner)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>" +
           inner + "</soap:Body></soap:Envelope>";
}

// For op "GetBalance" this yields GetBalanceResponse wrapping GetBalanceResult wrapping content.
// Content is inserted raw.
std::string Result(const std::string& op, const std::string& content)
{
    return Envelope("<" + op + "Response xmlns=\"" + kSmsNamespace + "\"><" + op + "Result>" + content + "</" + op +
                    "Result></" + op + "Response>");
}

// The text is escaped because it can echo client values such as the SOAPAction header.
std::string Fault(const std::string& text)
{
    return Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" + Escaped(text) +
                    "</faultstring><detail /></soap:Fault>");
}

// Sended and Totaled are always 0. Only Balance and State vary.
std::string BalanceXml(int balance, int state)
{
    return "<Balance>" + std::to_string(balance) + "</Balance><Sended>0</Sended><State>" + std::to_string(state) +
           "</State><Totaled>0</Totaled>";
}

// FailPhone appears only when non-empty. Answer fills it with the matched keyword on a keyword
// rejection.
std::string SendXml(int state, int id, const std::string& failPhone)
{
    std::string out;
    if (!failPhone.empty()) out += "<FailPhone>" + Escaped(failPhone) + "</FailPhone>";
    return out + "<State>" + std::to_string(state) + "</State><Id>" + std::to_string(id) + "</Id>";
}

// Continuation bytes (10xxxxxx) are skipped. Lead bytes from 0xF0 up count as two units, since
// they encode a surrogate pair. For example, "é" counts 1 and a four-byte emoji counts 2.
int Utf16Units(const std::string& s)
{
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
    return n;
}

}  // namespace

struct TSmsStandIn::Impl {
    httplib::Server server;
    std::thread thread;
    // Holds the bound port, or -1 when binding a fixed port failed.
    int port = 0;
};

TSmsStandIn::TSmsStandIn(int accountId, int port) : accountId_(accountId), impl_(std::make_unique<Impl>())
{
    impl_->server.Post("/Service.asmx", [this](const httplib::Request& req, httplib::Response& res) {
        TStandInRequest r;
        r.Body = req.body;
        r.ContentType = req.get_header_value("Content-Type");
        r.SoapAction = req.get_header_value("SOAPAction");
        // Strips one pair of surrounding quotes, so quoted and bare SOAPAction values compare
        // alike.
        if (r.SoapAction.size() >= 2 && r.SoapAction.front() == '"' && r.SoapAction.back() == '"')
            r.SoapAction = r.SoapAction.substr(1, r.SoapAction.size() - 2);
        pugi::xml_document doc;
        // On an unparseable body, Operation stays empty. Answer then faults, unless a script is
        // queued under the empty operation name.
        if (doc.load_buffer(req.body.data(), req.body.size())) {
            // Names are compared by local name, so namespace prefixes do not matter. A repeated
            // field name keeps its last value.
            pugi::xml_node op = XmlChild(XmlChild(doc, "Envelope"), "Body").first_child();
            if (op) {
                r.Operation = std::string(XmlLocalName(op.name()));
                for (pugi::xml_node c = op.first_child(); c; c = c.next_sibling())
                    if (c.type() == pugi::node_element) r.Fields[std::string(XmlLocalName(c.name()))] = c.text().as_string();
            }
        }
        // Answer overwrites this only for faults and scripted HTTP errors.
        int status = 200;
        const std::string body = Answer(r, status);
        res.status = status;
        res.set_content(body, "text/xml; charset=utf-8");
    });
    // Port 0 takes any free port. A fixed port either binds or sets -1, which triggers the throw.
    if (port == 0)
        impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    else
        impl_->port = impl_->server.bind_to_port("127.0.0.1", port) ? port : -1;
    if (impl_->port <= 0) throw std::runtime_error("the SMS stand-in cannot listen on port " + std::to_string(port));
    // listen_after_bind blocks, so it runs on its own thread. The spin loop ensures a request sent
    // right after construction is not refused.
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop makes listen_after_bind return, so the join cannot hang. The handler captures this, so the
// server must stop before members are destroyed.
TSmsStandIn::~TSmsStandIn()
{
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string TSmsStandIn::Url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
int TSmsStandIn::Port() const { return impl_->port; }
// Blocks until the server stops. A later destructor then skips the join.
void TSmsStandIn::Wait()
{
    if (impl_->thread.joinable()) impl_->thread.join();
}

void TSmsStandIn::AddAccount(const std::string& name, const std::string& password, int balance)
{
    std::lock_guard lock(mutex_);
    // Replaces any existing account of the same name, including its balance.
    accounts_[name] = {password, balance};
}

int TSmsStandIn::Balance(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(name);
    // An unknown name reads as 0, the same as an empty account.
    return it == accounts_.end() ? 0 : it->second.Balance;
}

void TSmsStandIn::SetBalance(const std::string& name, int balance)
{
    std::lock_guard lock(mutex_);
    // operator[] creates an unknown name with an empty password.
    accounts_[name].Balance = balance;
}

std::string TSmsStandIn::Password(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(name);
    return it == accounts_.end() ? std::string() : it->second.Password;
}

void TSmsStandIn::AddKeyword(const std::string& keyword)
{
    std::lock_guard lock(mutex_);
    keywords_.push_back(keyword);
}

void TSmsStandIn::Script(const std::string& operation, TStandInReply reply)
{
    std::lock_guard lock(mutex_);
    // Replies queue per operation in FIFO order. Each matching request consumes one.
    scripts_[operation].push_back(std::move(reply));
}

std::vector<TStandInRequest> TSmsStandIn::Requests() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can inspect it without holding the lock.
    return log_;
}

std::vector<TStandInRequest> TSmsStandIn::Requests(const std::string& operation) const
{
    std::lock_guard lock(mutex_);
    std::vector<TStandInRequest> out;
    for (const auto& r : log_)
        if (r.Operation == operation) out.push_back(r);
    return out;
}

void TSmsStandIn::ClearLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

std::string TSmsStandIn::Answer(const TStandInRequest& r, int& httpStatus)
{
    TStandInReply scripted;
    bool hasScript = false;
    {
        std::lock_guard lock(mutex_);
        // Every request is logged, even ones later rejected or faulted.
        log_.push_back(r);
        auto it = scripts_.find(r.Operation);
        if (it != scripts_.end() && !it->second.empty()) {
            scripted = it->second.front();
            it->second.pop_front();
            hasScript = true;
        }
    }
    // The sleep happens outside the lock, so other requests proceed meanwhile. A ThenNormal reply
    // still applies its delay, then falls through to normal handling.
    if (hasScript && scripted.Delay.count() > 0) std::this_thread::sleep_for(scripted.Delay);
    if (hasScript && !scripted.ThenNormal) {
        switch (scripted.What) {
        case TStandInReply::Kind::Fault:
            httpStatus = 500;
            return Fault(scripted.Text);
        case TStandInReply::Kind::HttpError:
            httpStatus = scripted.HttpStatus;
            return scripted.Text;
        case TStandInReply::Kind::Code:
            // For GetBalance, Code becomes the balance with state 1. For SendMessage, Code becomes
            // State with Id 0. Any other operation returns Code as the whole result.
            if (r.Operation == "GetBalance") return Result(r.Operation, BalanceXml(scripted.Code, 1));
            if (r.Operation == "SendMessage") return Result(r.Operation, SendXml(scripted.Code, 0, scripted.FailPhone));
            return Result(r.Operation, std::to_string(scripted.Code));
        }
    }
    if (r.Operation.empty()) {
        httpStatus = 500;
        return Fault("the request is not a SOAP message");
    }
    // The action must be the namespace directly followed by the operation name.
    if (r.SoapAction != std::string(kSmsNamespace) + r.Operation) {
        httpStatus = 500;
        return Fault("Server did not recognize the value of HTTP Header SOAPAction: " + r.SoapAction);
    }
    auto field = [&](const char* n) {
        auto it = r.Fields.find(n);
        return it == r.Fields.end() ? std::string() : it->second;
    };
    // The lock is held to the end, so the balance check and the deduction happen atomically.
    std::lock_guard lock(mutex_);
    // Ids are compared as strings, so a zero-padded Id does not match.
    const bool rightAccount = field("Id") == std::to_string(accountId_);
    auto account = accounts_.find(field("Name"));
    const bool known = account != accounts_.end();
    if (r.Operation == "UserLogin") {
        // A wrong Id gives -2 before credentials are looked at.
        if (!rightAccount) return Result(r.Operation, "-2");
        return Result(r.Operation, known && account->second.Password == field("Psw") ? "1" : "-3");
    }
    if (r.Operation == "GetBalance") {
        if (!rightAccount) return Result(r.Operation, BalanceXml(0, -2));
        if (!known || account->second.Password != field("Psw")) return Result(r.Operation, BalanceXml(0, -3));
        return Result(r.Operation, BalanceXml(account->second.Balance, 1));
    }
    if (r.Operation == "UpdatePsw") {
        if (!rightAccount) return Result(r.Operation, "-2");
        // An unknown name or a wrong old password both give 0.
        if (!known || account->second.Password != field("OldPsw")) return Result(r.Operation, "0");
        account->second.Password = field("NewPsw");
        return Result(r.Operation, "1");
    }
    if (r.Operation == "SendMessage") {
        // Checks run in order: credentials -2, empty message -5, over 70 units -6, no phones -7,
        // keyword -13, over 90 recipients -7, short balance -8.
        if (!rightAccount || !known || account->second.Password != field("Psw"))
            return Result(r.Operation, SendXml(-2, 0, ""));
        const std::string message = field("Message");
        const std::string phones = field("Phone");
        if (message.empty()) return Result(r.Operation, SendXml(-5, 0, ""));
        if (Utf16Units(message) > 70) return Result(r.Operation, SendXml(-6, 0, ""));
        if (phones.empty()) return Result(r.Operation, SendXml(-7, 0, ""));
        for (const std::string& k : keywords_)
            if (message.find(k) != std::string::npos) return Result(r.Operation, SendXml(-13, 0, k));
        // Recipients are commas plus one, so "a,b,c" gives 3, and empty segments like "a,,b" still
        // count. With balance 100 and 3 recipients, the balance drops to 97 and the reply carries
        // nextId_, which then increments.
        const int count = 1 + static_cast<int>(std::count(phones.begin(), phones.end(), ','));
        if (count > 90) return Result(r.Operation, SendXml(-7, 0, ""));
        if (count > account->second.Balance) return Result(r.Operation, SendXml(-8, 0, ""));
        account->second.Balance -= count;
        return Result(r.Operation, SendXml(1, nextId_++, ""));
    }
    // An operation with matching SOAPAction but no handler gets a 500 fault.
    httpStatus = 500;
    return Fault("unknown operation " + r.Operation);
}
