#pragma once

// The origin under which the shell serves its embedded pages (the loader and
// offline page), defined once. The platform layer registers the custom scheme;
// the navigation policy and the shell configuration name the same three forms.
// It is never the "orvix" deep-link scheme.

#include <array>
#include <string_view>

namespace orvix::navigation {

// The custom URI scheme, served with the host "localhost".
inline constexpr std::string_view kAssetScheme = "shell";
inline constexpr std::string_view kAssetSchemeHost = "localhost";

// The "localhost" sub-domain under which http and https URLs count as embedded.
inline constexpr std::string_view kAssetSubdomainHost = "shell.localhost";

// The embedded-asset origin in its three forms, as the shell configuration lists them.
inline constexpr std::array<std::string_view, 3> kBundledOrigins {
    "shell://localhost",
    "http://shell.localhost",
    "https://shell.localhost",
};

// Where every shell window starts: the loader page.
inline constexpr std::string_view kLoaderUrl = "shell://localhost/index.html";

} // namespace orvix::navigation
