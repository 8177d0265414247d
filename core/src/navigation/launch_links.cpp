/*
 * Collects, in order, the arguments that parse as deep links; all others are dropped without an
 * error.
 */
#include "core/src/navigation/launch_links.hpp"

#include "core/src/navigation/shell_target.hpp"

namespace orvix::navigation {

std::vector<url::Url> launch_links(std::span<std::string const> arguments)
{
    std::vector<url::Url> links;
    // An empty list skips nothing, since subspan(1) would start past its end.
    for (auto const& argument : arguments.subspan(arguments.empty() ? 0 : 1)) {
        if (auto link = url::Url::parse(argument); link && link->scheme() == kDeepLinkScheme) {
            links.push_back(std::move(*link));
        }
    }
    return links;
}

} // namespace orvix::navigation
