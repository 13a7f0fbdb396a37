/*
 * Hands a TLS stream, with its owner, listener and loop, to Run unchanged.
 */
#include "server/http/HttpFrontSession.h"

namespace svc {

void front::RunTls(beast::ssl_stream<beast::tcp_stream>&& stream, HttpFront::Impl& owner, Listener& l, Loop& loop) {
    Run(std::move(stream), owner, l, loop);
}

}  // namespace svc
