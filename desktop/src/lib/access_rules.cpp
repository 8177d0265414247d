#include "desktop/src/lib/access_rules.hpp"

#include "core/src/build_config.hpp"
#include "desktop/src/lib/command_table.hpp"
#include "desktop/src/lib/window.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace orvix::desktop {
namespace {

// The windows every grant names: the first shell window, and each later
// one, whatever its number (window.hpp).
std::array<std::string, 2> const& window_patterns()
{
    static std::array<std::string, 2> const patterns {
        std::string(kMainWindow),
        std::string(kMainWindow) + kWindowNumberSeparator + '*',
    };
    return patterns;
}

// A remote grant's URL pattern, widened as the capability says: the app URL's
// scheme and host exactly, its port only (the default port when it names
// none), any path, any query, any fragment.
bool matches_app_url(url::Url const& page, std::expected<url::Url, std::string> const& app)
{
    return app && page.scheme() == app->scheme() && page.host() == app->host() && page.port() == app->port();
}

bool matches_grant_context(CallingPage const& page)
{
    // The embedded assets.
    if (page.kind == CallingPage::Kind::EmbeddedAsset) {
        return true;
    }
    // The production and the staging URL patterns, parsed once: every page call asks.
    static auto const production = url::Url::parse(build::kProductionUrl);
    static auto const staging = url::Url::parse(build::kStagingUrl);
    return page.url && (matches_app_url(*page.url, production) || matches_app_url(*page.url, staging));
}

} // namespace

bool is_granted_operation(std::string_view operation)
{
    return operation == platform::kEventListenCommand || operation == platform::kEventUnlistenCommand
        || find_command(operation) != nullptr;
}

bool glob_matches(std::string_view pattern, std::string_view text)
{
    // Greedy matching with backtracking to the last star.
    std::size_t p = 0;
    std::size_t t = 0;
    std::optional<std::size_t> star;
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star) {
            p = *star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::expected<void, std::string> check_access(
    std::string_view operation, std::string_view window_label, CallingPage const& page)
{
    auto const refused = [operation] { return std::unexpected(platform::not_allowed(operation)); };
    // An operation no grant names is refused.
    if (!is_granted_operation(operation)) {
        return refused();
    }
    // Every operation has the same three grants, for the same windows.
    bool const window_matches = std::ranges::any_of(
        window_patterns(), [window_label](std::string_view pattern) { return glob_matches(pattern, window_label); });
    if (!window_matches || !matches_grant_context(page)) {
        return refused();
    }
    return {};
}

std::expected<void, std::string> admit_page_call(platform::PageCall const& call)
{
    return check_access(call.command, call.window_label, call.caller);
}

} // namespace orvix::desktop
