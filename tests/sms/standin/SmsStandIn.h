#pragma once
// A stand-in for the outside SMS web service, for the tests, the benchmark and the demo: it serves
// POST /Service.asmx on a loopback port, answers the four operations the library uses from a small state
// (accounts with password and balance, a keyword list), lets a test script the next replies of an
// operation (a code, a SOAP fault, an HTTP error, a delay), and logs every request it got.
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TStandInRequest {
    std::string Operation;                        // the body's first element
    std::string SoapAction;                       // the header as sent, without quotes
    std::string ContentType;
    std::map<std::string, std::string> Fields;    // child elements of the operation
    std::string Body;
};

struct TStandInReply {
    enum class Kind { Code, Fault, HttpError } What = Kind::Code;
    int Code = 0;                                 // the result (UserLogin, UpdatePsw), State (SendMessage), Balance (GetBalance)
    std::string FailPhone;                        // SendMessage: the refused keyword
    std::string Text;                             // fault string
    int HttpStatus = 500;
    std::chrono::milliseconds Delay{0};           // waited before answering
    bool ThenNormal = false;                      // only the delay is scripted; the answer is the normal one
};

class TSmsStandIn {
public:
    // accountId: the number the service expects in Id. port 0: any free loopback port.
    explicit TSmsStandIn(int accountId, int port = 0);
    ~TSmsStandIn();
    TSmsStandIn(const TSmsStandIn&) = delete;
    TSmsStandIn& operator=(const TSmsStandIn&) = delete;

    std::string Url() const;   // http://127.0.0.1:<port>
    int Port() const;
    int AccountId() const { return accountId_; }

    void AddAccount(const std::string& name, const std::string& password, int balance);
    int Balance(const std::string& name) const;
    void SetBalance(const std::string& name, int balance);
    std::string Password(const std::string& name) const;
    void AddKeyword(const std::string& keyword);
    // The next replies of an operation, used in order before the normal answers resume.
    void Script(const std::string& operation, TStandInReply reply);

    std::vector<TStandInRequest> Requests() const;
    std::vector<TStandInRequest> Requests(const std::string& operation) const;
    void ClearLog();

    // Blocks until the process is asked to stop (the demo's program).
    void Wait();

private:
    struct TAccount { std::string Password; int Balance = 0; };
    struct Impl;
    std::string Answer(const TStandInRequest& request, int& httpStatus);
    int accountId_;
    mutable std::mutex mutex_;
    std::map<std::string, TAccount> accounts_;
    std::vector<std::string> keywords_;
    std::map<std::string, std::deque<TStandInReply>> scripts_;
    std::vector<TStandInRequest> log_;
    int nextId_ = 1;
    std::unique_ptr<Impl> impl_;
};
