#pragma once

// What the web-process extension and the UI process say to each other about
// a main-frame navigation that the policy refused. The extension rewrites
// such a request to a URL of our private scheme, which the UI process serves
// by handing the original URL to the window's navigation hook and failing
// the load; a refused redirect hop is reported by a user message instead.
// The URL carries a random key of the run, so a page that guesses the
// scheme cannot make the UI process act. Pure; safe on any thread.

#include <optional>
#include <string>
#include <string_view>

namespace orvix::navigation {

// The private scheme; "shell-refused:<key>/<original URL, percent-encoded>".
inline constexpr std::string_view kRefusedScheme = "shell-refused";

// The name of the user message that reports a refused redirect hop; its
// parameter is the URL the hop would have gone to.
inline constexpr std::string_view kRefusedRedirectMessage = "orvix-refused-redirect";

std::string refused_navigation_url(std::string_view key, std::string_view original);

// The original URL, when refused_url was made with this key.
std::optional<std::string> refused_navigation_original(std::string_view refused_url, std::string_view key);

} // namespace orvix::navigation
