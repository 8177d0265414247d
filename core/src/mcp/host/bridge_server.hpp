#pragma once

// The bridge's HTTP side: the accept loop of the listener thread, the handling
// of one connection (head, routing, token, rate, size, body) and the relay of
// an accepted call to the page. Each function runs on the thread named in its
// comment and touches shared state only through the context's counted pieces.

#include "core/src/mcp/host/connection_context.hpp"
#include "core/src/mcp/host/request_head_reader.hpp"
#include "core/src/system/unique_fd.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace orvix::mcp::host {

// The listener thread's body: accepts connections on the non-blocking
// listener until running is cleared, reads their heads itself and hands each
// request whose head has arrived to a tracked thread. True on an orderly
// end, false when accepting failed.
bool accept_loop(system::UniqueFd listener, ConnectionContext const& context);

// Serves one request whose head has ended, on its connection's thread: the
// checks, the route, the body and the reply. 0, or the errno of the I/O
// error that ended it without a reply (the thread then counts as failed).
// The caller owns the connection, in blocking mode, and closes it afterwards.
int serve_request(int connection, RequestHeadReader const& received, ConnectionContext const& context);

// Relays an accepted call to the page and writes the reply, if any; on the
// connection's thread. 0, or the errno of a failed write or of a poisoned registry.
int relay_call(int connection, ConnectionContext const& context, nlohmann::json body);

// Writes one complete reply; 0 or the errno of the failed write.
int write_response(int connection, unsigned status, std::string_view body);

} // namespace orvix::mcp::host
