/*
 * Checks an app URL text: it must parse, then be https, or http whose host is localhost, [::1] or
 * any 127.x.y.z address; otherwise the error message repeats the text.
 */
#include "core/src/navigation/app_url.hpp"

namespace orvix::navigation {
namespace {

// localhost, any address of 127.0.0.0/8, or [::1].
bool is_loopback(url::Host const& host)
{
    auto const name = host.serialize();
    if (name == "localhost" || name == "[::1]") {
        return true;
    }
    auto const address = host.ipv4_address();
    return address && (*address >> 24U) == 127;
}

} // namespace

std::expected<url::Url, std::string> parse_app_url(std::string_view text)
{
    auto url = url::Url::parse(text);
    if (!url) {
        return std::unexpected("the app URL " + std::string(text) + " is not a URL: " + url.error());
    }
    if (url->scheme() == "https") {
        return url;
    }
    if (auto const& host = url->host(); url->scheme() == "http" && host && is_loopback(*host)) {
        return url;
    }
    return std::unexpected(
        "the app URL " + std::string(text) + " must be https (plain http only on this machine's loopback)");
}

} // namespace orvix::navigation
