#include "core/src/navigation/shell_target.hpp"

#include "core/src/navigation/embedded_asset_origin.hpp"

#include <algorithm>

namespace orvix::navigation {
namespace {

constexpr std::string_view kDevUrlNeedsValue = "--dev-url needs a value";
constexpr std::string_view kDevUrlNeedsDebugBuild = "a dev URL is only accepted by debug builds";
constexpr std::string_view kInvalidDevUrl = "invalid dev URL: ";
constexpr std::string_view kDevUrlNotLocal = "the dev URL must be http(s) on localhost";

constexpr std::string_view kDevUrlFlag = "--dev-url";
constexpr std::string_view kDevUrlPrefix = "--dev-url=";
constexpr std::string_view kStagingFlag = "--staging";

bool is_http_or_https(url::Url const& url) { return url.scheme() == "http" || url.scheme() == "https"; }

bool is_loopback_dev_host(url::Url const& url)
{
    auto const host = url.hostname();
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

} // namespace

std::expected<ShellTarget, std::string> ShellTarget::resolve(std::span<std::string const> args,
    std::optional<std::string_view> channel, std::optional<std::string_view> url, build::BuildKind build)
{
    // An empty ORVIX_DESKTOP_URL counts as unset.
    std::optional<std::string> dev_url;
    if (url && !url->empty()) {
        dev_url = std::string(*url);
    }

    // Only the exact text "staging" selects staging.
    bool staging = channel == "staging";

    // The command line, from index 1; the last dev URL wins.
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto const& argument = args[i];
        if (argument == kStagingFlag) {
            staging = true;
        } else if (argument == kDevUrlFlag) {
            if (i + 1 == args.size()) {
                return std::unexpected(std::string(kDevUrlNeedsValue));
            }
            dev_url = args[++i];
        } else if (argument.starts_with(kDevUrlPrefix)) {
            dev_url = argument.substr(kDevUrlPrefix.size());
        }
    }

    // No dev URL: a built-in app URL.
    if (!dev_url) {
        auto const target_channel = staging ? Channel::Staging : Channel::Production;
        auto parsed = url::Url::parse(staging ? build::kStagingUrl : build::kProductionUrl);
        if (!parsed) {
            return std::unexpected(std::move(parsed.error()));
        }
        return ShellTarget { std::move(*parsed), target_channel };
    }

    // A dev URL needs a debug build; it is not even parsed otherwise.
    if (build != build::BuildKind::Debug) {
        return std::unexpected(std::string(kDevUrlNeedsDebugBuild));
    }

    // The dev URL must be http(s) on the local machine.
    auto parsed = url::Url::parse(*dev_url);
    if (!parsed) {
        return std::unexpected(std::string(kInvalidDevUrl) + parsed.error());
    }
    if (!is_http_or_https(*parsed) || !is_loopback_dev_host(*parsed)) {
        return std::unexpected(std::string(kDevUrlNotLocal));
    }
    return ShellTarget { std::move(*parsed), Channel::Dev };
}

bool ShellTarget::is_bundled(url::Url const& url)
{
    // The custom scheme, on "localhost".
    if (url.scheme() == kEmbeddedAssetScheme) {
        return url.hostname() == kEmbeddedAssetSchemeHost;
    }
    // Http and https on the "localhost" sub-domain, where the platform serves them.
    if (is_http_or_https(url)) {
        return kEmbeddedAssetSubdomainServed && url.hostname() == kEmbeddedAssetSubdomainHost;
    }
    // Anything else only as the empty page.
    return url.href() == "about:blank";
}

std::string ShellTarget::display_origin() const { return url.origin().serialize(); }

NavigationDecision ShellTarget::decide(url::Url const& candidate) const
{
    // The embedded pages and the empty page.
    if (is_bundled(candidate)) {
        return NavigationDecision::Allow;
    }
    // Anywhere on the target's origin (an opaque origin never matches).
    if (candidate.origin() == url.origin()) {
        return NavigationDecision::Allow;
    }
    // Web and mail links go to the system's handler.
    if (is_http_or_https(candidate) || candidate.scheme() == "mailto") {
        return NavigationDecision::OpenExternal;
    }
    // Everything else is dropped.
    return NavigationDecision::Block;
}

std::optional<url::Url> ShellTarget::deep_link(url::Url const& link) const
{
    // Only orvix://app/...; the opaque host keeps its case.
    auto const& host = link.host();
    if (link.scheme() != kDeepLinkScheme || !host || host->serialize() != kDeepLinkHost) {
        return std::nullopt;
    }

    // The link's path without its leading slashes.
    auto const path = link.serialize_path();
    std::string_view rest = path;
    rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));

    // No dot segments, reverse solidi or percent signs in any segment.
    std::size_t start = 0;
    while (start <= rest.size()) {
        auto const end = std::min(rest.find('/', start), rest.size());
        auto const segment = rest.substr(start, end - start);
        if (segment == "." || segment == ".." || segment.find_first_of("\\%") != std::string_view::npos) {
            return std::nullopt;
        }
        start = end + 1;
    }

    // The new path sits below the target's path.
    std::string new_path = url.serialize_path();
    while (!new_path.empty() && new_path.back() == '/') {
        new_path.pop_back();
    }
    if (!rest.empty()) {
        new_path += '/';
        new_path += rest;
    }

    // The target's URL with the new path, the link's query and no fragment.
    auto result = url;
    result.set_pathname(new_path);
    result.set_query(link.query());
    result.set_fragment(std::nullopt);

    // Only a URL the window may load.
    if (decide(result) != NavigationDecision::Allow) {
        return std::nullopt;
    }
    return result;
}

} // namespace orvix::navigation
