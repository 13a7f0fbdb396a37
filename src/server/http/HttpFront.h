#pragma once
// The HTTP front of the service: event loops (epoll), one per core, share the sockets, so idle and slow
// connections cost a file descriptor and a timer, never a thread. A request is read whole under one
// deadline, handled on its loop's own thread (no hand-over between threads, which cost more than a short
// call itself) and answered with one gathered write. A loop held by a slow call gets a helper thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace svc {

// A body written piece by piece as it is sent, so that an answer of hundreds of megabytes is never held whole.
class AnswerSource {
public:
    virtual ~AnswerSource() = default;
    virtual size_t Size() const = 0;   // the body's length in all, known before its first piece
    // Of those bytes, the ones held in memory until they are sent (the rest waits in a temporary file, which
    // costs a descriptor and disk).
    virtual size_t InMemory() const { return Size(); }
    // Appends the next piece to out; false once every piece has been given (nothing appended then).
    virtual bool Next(std::string& out) = 0;
};

// The pause a call refused as busy before it ran anything is told to take before it comes again.
inline constexpr int kBusyRetryAfterSeconds = 1;

// What one call answers: status 200 with a reply packet, or an error status with a refusal text.
struct Answer {
    Answer(int status = 200, std::string body = {}, bool refusal = false, std::string contentType = {})
        : status(status), body(std::move(body)), refusal(refusal), contentType(std::move(contentType)) {}
    int status;
    std::string body;
    bool refusal;
    std::string contentType;   // a non-packet answer (a download); empty: packet or refusal text
    // Seconds after which a call refused as busy before it ran anything may be sent again (header Retry-After);
    // 0: none said.
    int retryAfter = 0;
    std::shared_ptr<AnswerSource> source;   // when set, the body (a reply packet) comes from it instead
    // When set, the call is not answered yet: this runs on one of the front's threads for calls that wait
    // (a password check waiting for its slot) and its result is the answer. Until a thread takes it, it
    // waits in a queue and holds no thread: a crowd of such calls never takes the threads serving the others.
    std::function<Answer()> deferred;

    // The answer of a deferred call, worked out on the calling thread.
    Answer Settle() && {
        if (!deferred) return std::move(*this);
        const auto run = std::move(deferred);
        return run();
    }

    // The body from the source, whole.
    void Drain() {
        if (!source) return;
        body.reserve(body.size() + source->Size());
        while (source->Next(body)) {
        }
        source.reset();
    }
};

struct FrontLimits {
    static int DefaultWaitingCallThreads();
    size_t maxBodyBytes = 64u << 20;
    // A kept-alive connection with no request started for this long is closed.
    std::chrono::milliseconds idleKeepAlive{10000};
    // From the first byte of a request to its last (slow senders), and for writing the answer.
    std::chrono::milliseconds requestDeadline{30000};
    size_t maxHeaderBytes = 16u << 10;
    // A body longer than this is read only after the listener's admission has accepted the header.
    size_t bodyBeforeAdmission = 64u << 10;
    // A loop whose threads are all inside calls for this long gets a helper thread, so that a slow call
    // holds up the other connections of its loop no longer than this.
    std::chrono::milliseconds stallBeforeHelp{5};
    // A helper thread that has had no loop to help for this long ends: a burst of slow calls leaves no threads behind.
    std::chrono::milliseconds helperIdleLife{10000};
    // Calls that mostly wait for a database server leave their thread idle meanwhile, and one thread per loop
    // would keep the loop's other connections waiting behind them: each loop is then run by its share of the
    // threads from the start. Calls that keep the processor busy (an embedded store) want one thread per loop.
    bool callsWaitOnServer = false;
    // Threads that run deferred answers (Answer::deferred), one call at a time each: more than the cores the
    // password checks they mostly wait for may use. A call whose client has gone before its turn is dropped.
    int waitingCallThreads = DefaultWaitingCallThreads();
    // Answers not yet read by their clients hold memory: a call is refused (503, before it runs) while the
    // memory held by answers not yet sent to its login (its Authorization header; its address without one) comes
    // to the first, or, when it has some, everybody's to the second. A login with none is served. Answers waiting
    // in temporary files are not counted.
    size_t unsentBytesPerLogin = 48u << 20;
    size_t unsentBytesInAll = 256u << 20;
    // Bodies being read and handled hold memory too: a call whose body would bring what its login's bodies hold
    // past this is refused (503) before its body is read, unless the login holds none.
    size_t bodyBytesPerLogin = 128u << 20;
    // A long answer leaves in slices of this many bytes, and its reader must keep up with this many per window, or
    // the answer is cut (a floor of about 4 KB/s over the answer, counted by what the reader's side has acknowledged,
    // not by what the kernel took to send, and nothing taken for a whole window cuts it): a till on a slow shop link
    // is served, however long it takes, a client that stopped reading is not waited for.
    size_t progressBytes = 128u << 10;
    std::chrono::milliseconds progressWindow{30000};
    // Memory freed by requests and answers goes back to the system once no call has come for this long ...
    std::chrono::milliseconds trimAfter{1000};
    // ... and at least this often while calls keep coming.
    std::chrono::milliseconds trimWhileBusy{30000};
};

// On a thread working out a deferred call (Answer::deferred): whether the client that asked for it has closed its
// connection since (the work would be for nobody). False on any other thread.
bool CallerGone();

// path (without query), body, Authorization header -> answer.
// peer: the client's address, for the login throttle.
using FrontHandler = std::function<Answer(const std::string& path, const std::string& body, const std::string& authorization,
                                         const std::string& peer)>;

// A request's body taken as it arrives (decoded piece by piece), so that its text is never held whole.
class BodyReader {
public:
    virtual ~BodyReader() = default;
    virtual void Feed(std::string_view piece) = 0;   // the next piece; never throws (a fault waits for the handler)
};

// One call as a listener's handler gets it.
struct FrontRequest {
    std::string path;                     // without query
    std::string body;                     // the body's text, when no reader took it
    std::shared_ptr<BodyReader> reader;   // what took the body as it arrived
    std::string authorization, peer;
    std::shared_ptr<void> held;           // the room the body holds for its login, given back with the last copy
};
using FrontCallHandler = std::function<Answer(FrontRequest& request)>;

// The reader of a POST body of `length` bytes to a path, or null to take the body as its text.
using FrontBodyReaders = std::function<std::shared_ptr<BodyReader>(const std::string& path, size_t length)>;

// GET of a path (without query): for listeners that hand out files; without one a GET is refused (405).
using FrontGetHandler = std::function<Answer(const std::string& path)>;

// Asked from a request's header alone, before a body longer than FrontLimits::bodyBeforeAdmission is read:
// path (without query), Authorization header -> a refusal (a call without a valid token, an unknown path), or
// nothing to read the body and handle the call. A refused request's body is never held.
using FrontAdmission = std::function<std::optional<Answer>(const std::string& path, const std::string& authorization)>;

class HttpFront {
public:
    // certFile/keyFile both set: every listener speaks HTTPS. std::runtime_error when they cannot be used.
    HttpFront(FrontLimits limits, const std::string& certFile, const std::string& keyFile);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds address:port (0: any free port) and returns the port bound.
    int Listen(const std::string& address, int port, FrontHandler handler, FrontGetHandler get = {},
               FrontAdmission admission = {});
    // The same, the bodies of the paths `readers` takes read as they arrive.
    int Listen(const std::string& address, int port, FrontCallHandler handler, FrontGetHandler get,
               FrontAdmission admission, FrontBodyReaders readers);
    // threads: one loop per thread up to the cores; helpers for loops held by slow calls up to threads.
    void Start(int threads);
    void Stop();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace svc
