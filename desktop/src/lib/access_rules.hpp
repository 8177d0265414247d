#pragma once

// The access capability "remote-app": which window (by label), showing a page
// from which origin, may invoke which operation. Compiled in and immutable;
// check_access is pure and safe on any thread.

#include "core/src/url/url.hpp"
#include "desktop/src/platform/page_call.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvix::desktop {

// Whether the capability grants the operation: every command of the
// command table and the platform's two event commands.
bool is_granted_operation(std::string_view operation);

// The page that makes a call: served from the embedded assets (local), or a
// remote page with its full URL.
using CallingPage = platform::CallingDocument;

// Allowed, or the refusal text the page's promise rejects with
// (platform::not_allowed).
std::expected<void, std::string> check_access(
    std::string_view operation, std::string_view window_label, CallingPage const& page);

// The access decision for a call through the page channel.
std::expected<void, std::string> admit_page_call(platform::PageCall const& call);

// Glob matching where "*" matches any run of characters, the empty run included.
bool glob_matches(std::string_view pattern, std::string_view text);

} // namespace orvix::desktop
