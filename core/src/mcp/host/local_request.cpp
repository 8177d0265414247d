#include "core/src/mcp/host/local_request.hpp"

#include "core/src/system/ascii.hpp"
#include "core/src/url/url.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace orvix::mcp::host {
namespace {

// Host names as a parsed URL or a lower-cased "Host" header writes them.
bool is_loopback_name(std::string_view host) { return host == "127.0.0.1" || host == "localhost" || host == "[::1]"; }

// "Origin" is a serialised origin: scheme "://" host [":" port], or "null"
// for a document without one, which is never local.
bool is_local_origin(std::string_view origin)
{
    auto const url = url::Url::parse(origin);
    return url && url->host() && is_loopback_name(url->hostname());
}

// "Host" is host [":" port]; an IPv6 host keeps its brackets. Browsers send
// it lower-cased and without a default port; anything else is not local.
bool is_local_host(std::string_view value, std::uint16_t bridge_port)
{
    auto const host = system::ascii_lowercase(value);
    auto const colon = host.starts_with('[') ? host.find(':', host.find(']')) : host.rfind(':');
    if (colon == std::string::npos) {
        return is_loopback_name(host) && bridge_port == 80;
    }
    return is_loopback_name(std::string_view(host).substr(0, colon))
        && std::string_view(host).substr(colon + 1) == std::to_string(bridge_port);
}

} // namespace

LocalRequest check_local_request(RequestHead const& head, std::uint16_t bridge_port)
{
    if (!std::ranges::all_of(head.origins, is_local_origin)) {
        return LocalRequest::ForeignOrigin;
    }
    bool const local_host = !head.hosts.empty() && std::ranges::all_of(head.hosts, [bridge_port](auto const& host) {
        return is_local_host(host, bridge_port);
    });
    return local_host ? LocalRequest::Allowed : LocalRequest::ForeignHost;
}

} // namespace orvix::mcp::host
