/*
 * Builds a window's configuration as JSON text and splices it into the page bridge script by
 * replacing the script's placeholder. The text is built separately for each window, because its
 * "target" member is the window's own destination, while the other members come from the start
 * target and the build.
 */
#include "desktop/src/lib/shell_config.hpp"

#include "core/src/build_config.hpp"
#include "core/src/mcp/host/bridge_status.hpp"
#include "core/src/navigation/embedded_asset_origin.hpp"
#include "core/src/system/ascii.hpp"

#include <nlohmann/json.hpp>

namespace orvix::desktop {
namespace {

constexpr std::string_view kPlaceholder = "__ORVIX_SHELL_CONFIG__";

} // namespace

std::string shell_config_text(navigation::ShellTarget const& target, url::Url const& window_target)
{
    // The bundled origins as a JSON array, in the order kBundledOrigins lists them.
    nlohmann::json origins = nlohmann::json::array();
    for (auto const origin : navigation::kBundledOrigins) {
        origins.push_back(origin);
    }
    // nlohmann's objects keep their members sorted by name.
    nlohmann::json const config {
        { "bundledOrigins", origins },
        { "channel", navigation::lower_case_name(target.channel) },
        { "mcpEvent", mcp::host::kBridgeRequestEvent },
        { "origin", target.display_origin() },
        { "os", build::kOsName },
        { "target", window_target.href() },
        { "version", build::kVersion },
    };
    auto text = config.dump();
    // JSON reads "\/" as "/", so the values are unchanged, but a "</script>" inside any of them
    // can no longer close the script element that the text is placed in.
    system::replace_all(text, "</", "<\\/");
    return text;
}

std::string page_bridge_with_config(std::string_view script, std::string_view config_text)
{
    std::string result(script);
    // config_text goes in as given, so it must already have been escaped by shell_config_text.
    system::replace_all(result, kPlaceholder, config_text);
    return result;
}

} // namespace orvix::desktop
