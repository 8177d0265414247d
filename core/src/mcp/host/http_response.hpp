#pragma once

// The exact bytes of the bridge's HTTP replies. Pure; safe on any thread.

#include <string>
#include <string_view>

namespace orvix::mcp::host {

// The reason phrase the bridge sends with a status; "OK" for any status it does not name.
std::string_view reason_phrase(unsigned status);

// One complete reply: status line, the three headers and the body.
std::string response_text(unsigned status, std::string_view body);

// The body of an error reply: {"code":...,"message":...,"ok":false}, compact.
std::string error_body(std::string_view code, std::string_view message);

} // namespace orvix::mcp::host
