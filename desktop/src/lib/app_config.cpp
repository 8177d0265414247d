/*
 * Builds the content security policy strings and the per-channel application identifier from the
 * compiled-in build constants. origin_of reduces each app URL to its serialized origin for
 * connect-src. served_content_security_policy starts from the configured policy and splices extra
 * sources in by searching its text, so it depends on the exact directive wording the configured
 * policy writes.
 */
#include "desktop/src/lib/app_config.hpp"

#include "core/src/build_config.hpp"
#include "core/src/url/url.hpp"

namespace orvix::desktop {
namespace {

std::string origin_of(std::string_view app_url)
{
    // A URL that fails to parse gives an empty string rather than an error, so the policy is still
    // built.
    auto const url = url::Url::parse(app_url);
    return url ? url->origin().serialize() : std::string();
}

} // namespace

std::string configured_content_security_policy()
{
    return "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src "
        + origin_of(build::kProductionUrl) + " " + origin_of(build::kStagingUrl)
        + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'; object-src 'none'";
}

std::string served_content_security_policy(std::string_view script_hashes, std::string_view dev_origin)
{
    auto policy = configured_content_security_policy();
    if (!dev_origin.empty()) {
        // The dev origin goes just before the semicolon that ends connect-src, so it follows the
        // staging origin.
        auto const end = policy.find(';', policy.find("connect-src"));
        policy.insert(end, " " + std::string(dev_origin));
    }
    if (!script_hashes.empty()) {
        // The hashes follow 'self' directly, giving script-src 'self' and then the hash sources.
        std::string const directive = "script-src 'self'";
        auto const at = policy.find(directive);
        policy.insert(at + directive.size(), " " + std::string(script_hashes));
    }
    return policy;
}

std::string application_id(navigation::Channel channel)
{
    // Production keeps the bare identifier. Every other channel appends a dot and its lower-case
    // name.
    if (channel == navigation::Channel::Production) {
        return std::string(kApplicationId);
    }
    return std::string(kApplicationId) + "." + std::string(navigation::lower_case_name(channel));
}

} // namespace orvix::desktop
