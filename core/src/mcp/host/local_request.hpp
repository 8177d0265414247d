#pragma once

// Whether a bridge request comes from a program on this machine rather than
// from a web page. Binding to the loopback address keeps other machines out,
// but not a page in the user's browser whose host name an attacker has
// pointed at 127.0.0.1 (DNS rebinding): the browser sends such a page's
// requests with its own host name in "Host", and its origin in "Origin".
// Pure; safe on any thread.

#include "core/src/mcp/host/request_head.hpp"

#include <cstdint>

namespace orvix::mcp::host {

enum class LocalRequest {
    Allowed,
    // An "Origin" header names a host other than the loopback host.
    ForeignOrigin,
    // "Host" is missing, or is not the loopback host with the bridge's port.
    ForeignHost,
};

// Origins are checked first: every "Origin" header, when there is one, must
// name 127.0.0.1, localhost or [::1] (any scheme and port, since a local
// program may have an origin of its own); then there must be at least one
// "Host" header, and every one must be one of those hosts with the bridge's
// port, which may be left out only when it is 80.
LocalRequest check_local_request(RequestHead const& head, std::uint16_t bridge_port);

} // namespace orvix::mcp::host
