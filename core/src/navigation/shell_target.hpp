#pragma once

// Where the shell's windows take the user: the web app's absolute URL and the
// release channel it belongs to. A plain value that every window's hooks copy;
// every member function is pure and safe on any thread.

#include "core/src/build_config.hpp"
#include "core/src/navigation/channel.hpp"
#include "core/src/navigation/navigation_decision.hpp"
#include "core/src/url/url.hpp"

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvix::navigation {

// The URL scheme of deep links, registered with the desktop, and the one host it serves.
inline constexpr std::string_view kDeepLinkScheme = "orvix";
inline constexpr std::string_view kDeepLinkHost = "app";

struct ShellTarget {
    url::Url url;
    Channel channel = Channel::Production;

    // Works out the target from the process arguments (program path first),
    // ORVIX_DESKTOP_CHANNEL and ORVIX_DESKTOP_URL (nullopt when unset), and the
    // kind of build. Gives the first error met; never prints or exits.
    static std::expected<ShellTarget, std::string> resolve(std::span<std::string const> args,
        std::optional<std::string_view> channel, std::optional<std::string_view> url, build::BuildKind build);

    // True for the embedded-asset origin in the forms the platform serves, and for about:blank.
    static bool is_bundled(url::Url const& url);

    // The ASCII serialisation of the target's origin, such as https://app.orvix.example.
    std::string display_origin() const;

    // Whether candidate may load in a shell window, goes to the system's handler, or is dropped.
    NavigationDecision decide(url::Url const& candidate) const;

    // Maps an orvix://app/... deep link onto a URL on the target's origin, or refuses it.
    std::optional<url::Url> deep_link(url::Url const& link) const;
};

} // namespace orvix::navigation
