#pragma once

// The origin under which the shell serves its embedded pages (the loader and
// offline page), defined once. The platform layer registers the custom scheme;
// the navigation policy and the shell configuration name the forms of it
// that the platform serves. It is never the "orvix" deep-link scheme.

#include <array>
#include <chrono>
#include <span>
#include <string_view>

namespace orvix::navigation {

// The custom URI scheme, served with the host "localhost".
inline constexpr std::string_view kEmbeddedAssetScheme = "shell";
inline constexpr std::string_view kEmbeddedAssetSchemeHost = "localhost";

// The "localhost" sub-domain under which http and https URLs count as embedded.
inline constexpr std::string_view kEmbeddedAssetSubdomainHost = "shell.localhost";

// The embedded-asset origin in its three forms: the custom scheme first,
// then http and https on the "localhost" sub-domain.
inline constexpr std::array<std::string_view, 3> kEmbeddedAssetOriginForms {
    "shell://localhost",
    "http://shell.localhost",
    "https://shell.localhost",
};

// Whether this platform serves the embedded pages on the "localhost"
// sub-domain too. WebKitGTK serves them at the custom scheme only: under
// http(s)://shell.localhost a window would show whatever answers for that
// name (a loopback server of any local user, or DNS), so those forms are not
// the embedded pages here. A platform that serves them itself says true.
inline constexpr bool kEmbeddedAssetSubdomainServed = false;

// The forms this platform serves, which alone count as embedded and which
// the shell configuration lists.
inline constexpr std::span<std::string_view const> kBundledOrigins { kEmbeddedAssetOriginForms.data(),
    kEmbeddedAssetSubdomainServed ? kEmbeddedAssetOriginForms.size() : 1 };

// Where every shell window starts: the loader page.
inline constexpr std::string_view kLoaderUrl = "shell://localhost/index.html";

// The loader's probe is its navigation to the target, which the platform
// watches: when the target's origin gives no answer within this time, or the
// load fails before it answers, the loader stays in the window and the
// platform dispatches this event at its window, so that it shows the
// offline state.
inline constexpr std::chrono::milliseconds kLoaderProbeTimeLimit { 8000 };
inline constexpr std::string_view kLoaderUnreachableEvent = "orvix-unreachable";

} // namespace orvix::navigation
