/*
 * Opens shell windows and sends them back to the loader. Each window gets its label from
 * ShellState's counter, opens on the loader page, and carries the page bridge script with the
 * configuration for its own target. Its navigation hooks hold copies of the start target.
 * open_window_on_own_thread runs open_window on a thread that the platform starts, and
 * go_to_loader navigates a window that already exists.
 */
#include "desktop/src/lib/window.hpp"

#include "core/src/build_config.hpp"
#include "core/src/navigation/embedded_asset_origin.hpp"
#include "core/src/user_agent/user_agent.hpp"
#include "desktop/src/lib/app_config.hpp"
#include "desktop/src/lib/navigation_hooks.hpp"
#include "desktop/src/lib/shell_config.hpp"
#include "desktop/src/lib/shell_state.hpp"
#include "desktop/src/platform/embedded_assets.hpp"

#include <cstdio>
#include <cstdlib>

namespace orvix::desktop {
namespace {

// The size a new window opens at.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// The smallest size the window can be given.
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 560;

// Freezing the base prototype comes first, before any other script of the page.
constexpr std::string_view kFreezePrototype = "Object.freeze(Object.prototype)";

} // namespace

std::string window_label(std::uint32_t number)
{
    // For example, 0 gives "main" and 3 gives "main-3".
    return number == 0 ? std::string(kMainWindow)
                       : std::string(kMainWindow) + kWindowNumberSeparator + std::to_string(number);
}

std::expected<std::string, std::string> open_window(platform::Application& app, std::optional<url::Url> const& url)
{
    auto& state = app.state<ShellState>();
    // fetch_add gives the value from before the increment, so the first window of a process is
    // numbered 0 and becomes "main". Windows opened at the same moment from different threads get
    // distinct numbers, and a number is not handed out again.
    auto label = window_label(state.window_counter.fetch_add(1, std::memory_order_acq_rel));
    // With no url, the window goes on to the start target.
    auto const& window_target = url ? *url : state.target.url;

    platform::WindowOptions options;
    options.label = label;
    options.title = std::string(kWindowTitle);
    options.width = kWidth;
    options.height = kHeight;
    options.min_width = kMinWidth;
    options.min_height = kMinHeight;
    options.user_agent = user_agent(build::kVersion, build::kOsName);
    options.early_scripts = { std::string(kFreezePrototype) };
    options.init_scripts
        = { page_bridge_with_config(platform::page_bridge_script(), shell_config_text(state.target, window_target)) };
    // Each window starts on the loader; its destination reaches the page only as the
    // configuration's "target".
    options.url = std::string(navigation::kLoaderUrl);
    options.on_navigation
        = [target = state.target](url::Url const& requested) { return follow_navigation(target, requested); };
    // app is captured by reference, so the application must outlive the window; the target is
    // copied.
    options.on_new_window = [&app, target = state.target](url::Url const& requested, platform::Handoff handoff) {
        return request_new_window(app, target, requested, handoff);
    };

    if (auto result = app.open_window(std::move(options)); !result) {
        return std::unexpected(std::move(result.error()));
    }
    // The label is given only once the platform has opened the window.
    return label;
}

void go_to_loader(platform::Application& app, std::string const& label)
{
    auto const loader = url::Url::parse(navigation::kLoaderUrl);
    // Parsing can fail here only if the loader URL constant itself is malformed, so the process
    // stops instead of leaving a window with nowhere to go.
    if (!loader) {
        std::fputs("static loader URL\n", stderr);
        std::abort();
    }
    app.navigate(label, loader->href());
}

void open_window_on_own_thread(platform::Application& app, std::optional<url::Url> url)
{
    // The url is moved into the thread's closure, so the thread owns its own copy after this
    // function returns.
    auto const started = app.start_thread([url = std::move(url)](platform::Application& owner) {
        [[maybe_unused]] auto const opened = open_window(owner, url);
    });
    // If no thread can be started, the error is printed and the process stops.
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        std::abort();
    }
}

} // namespace orvix::desktop
