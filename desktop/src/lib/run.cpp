#include "desktop/src/lib/run.hpp"

#include "core/src/build_config.hpp"
#include "core/src/mcp/host/mcp_bridge_state.hpp"
#include "core/src/navigation/launch_links.hpp"
#include "core/src/navigation/shell_target.hpp"
#include "core/src/system/startup_trace.hpp"
#include "desktop/src/lib/access_rules.hpp"
#include "desktop/src/lib/app_config.hpp"
#include "desktop/src/lib/command_line.hpp"
#include "desktop/src/lib/command_table.hpp"
#include "desktop/src/lib/commands.hpp"
#include "desktop/src/lib/deep_links.hpp"
#include "desktop/src/lib/menu.hpp"
#include "desktop/src/lib/shell_state.hpp"
#include "desktop/src/lib/window.hpp"
#include "desktop/src/platform/application.hpp"
#include "desktop/src/platform/display.hpp"
#include "desktop/src/platform/embedded_assets.hpp"
#include "desktop/src/platform/process.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>

namespace orvix::desktop {
namespace {

constexpr std::size_t kContextStackBytes = std::size_t { 8 } << 20U;

struct ContextJob {
    navigation::ShellTarget const* target = nullptr;
    std::vector<std::string> const* arguments = nullptr;
    std::optional<platform::ApplicationOptions> options;
};

// Builds the compiled-in application context; runs on its own thread.
void* build_context(void* data)
{
    auto* job = static_cast<ContextJob*>(data);
    try {
        job->options = application_options(*job->target, *job->arguments);
    } catch (...) {
        job->options.reset();
    }
    return nullptr;
}

} // namespace

platform::ApplicationOptions application_options(
    navigation::ShellTarget const& target, std::span<std::string const> arguments)
{
    // A dev server's origin may be reached from the loader; no other origin is added.
    auto const dev_origin = target.channel == navigation::Channel::Dev ? target.display_origin() : std::string();
    platform::ApplicationOptions options;
    options.application_id = application_id(target.channel);
    options.product_name = std::string(kProductName);
    options.program_name = std::string(kProgramName);
    options.version = std::string(build::kVersion);
    options.embedded_asset_content_security_policy
        = served_content_security_policy(platform::embedded_script_hashes(), dev_origin);
    // One state file per channel, so that a production and a staging shell
    // that run side by side keep their own windows.
    auto const channel_suffix = target.channel == navigation::Channel::Production
        ? std::string()
        : "." + std::string(navigation::lower_case_name(target.channel));
    options.window_state_file = platform::user_state_directory() + "/" + std::string(kApplicationId) + "/window-state"
        + channel_suffix + ".json";
    // Site data is the user's whatever the channel: every channel signs in
    // to the same place and finds it again after a restart.
    options.site_data_directory = platform::user_data_directory() + "/" + std::string(kApplicationId);
    options.site_cache_directory = platform::user_cache_directory() + "/" + std::string(kApplicationId);
    // Answers are kept by origin, so every channel shares the file.
    options.permissions_file = options.site_data_directory + "/permissions.json";
    options.developer_tools = build::kBuildKind == build::BuildKind::Debug ? platform::DeveloperTools::Enabled
                                                                           : platform::DeveloperTools::Disabled;
    options.navigation_target = target;
    options.page_calls.admit = admit_page_call;
    options.page_calls.dispatch = dispatch_command;
    for (auto const& link : navigation::launch_links(arguments)) {
        options.launch_links.push_back(link.href());
    }
    return options;
}

std::expected<void, std::string> set_up_shell(platform::Application& app)
{
    if (auto installed = app.set_menu(menu::build(), menu::handle_event); !installed) {
        return installed;
    }
    std::optional<url::Url> start;
    for (auto const& text : app.launch_links()) {
        auto const link = url::Url::parse(text);
        start = link ? app.state<ShellState>().target.deep_link(*link) : std::nullopt;
        if (start) {
            break;
        }
    }
    if (auto opened = open_window(app, start); !opened) {
        return std::unexpected(std::move(opened.error()));
    }
    app.on_later_launch(handle_later_launch);
    return {};
}

void manage_shell_states(platform::Application& app, navigation::ShellTarget target)
{
    app.manage(std::make_shared<ShellState>(std::move(target)));
    app.manage(std::make_shared<mcp::host::McpBridgeState>());
    app.manage(std::make_shared<BackupWorker>());
}

void stop_shell_work(platform::Application& app)
{
    // A bridge that fails while stopping is stopped all the same.
    if (auto const stopped = app.state<mcp::host::McpBridgeState>().stop(); !stopped) {
        std::fprintf(stderr, "orvix: %s\n", stopped.error().c_str());
    }
}

int run()
{
    system::mark_startup(system::StartupStage::MainEntered);
    // --help and --version answer at once, without a display or a bus.
    auto const arguments = platform::process_arguments();
    switch (command_line_request(arguments)) {
    case CommandLineRequest::Help:
        std::fputs(help_text().c_str(), stdout);
        return 0;
    case CommandLineRequest::Version:
        std::fputs(version_text().c_str(), stdout);
        return 0;
    case CommandLineRequest::Run:
        break;
    }

    // The target, or status 2 before anything is created.
    auto const channel = platform::environment_variable("ORVIX_DESKTOP_CHANNEL");
    auto const dev_url = platform::environment_variable("ORVIX_DESKTOP_URL");
    auto target = navigation::ShellTarget::resolve(arguments, channel, dev_url, build::kBuildKind);
    if (!target) {
        std::fprintf(stderr, "orvix: %s\n", target.error().c_str());
        return 2;
    }

    // The application context, on a thread with an 8 MiB stack.
    ContextJob job { &*target, &arguments, std::nullopt };
    pthread_attr_t attributes {};
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStackBytes);
    pthread_t builder {};
    int const created = pthread_create(&builder, &attributes, build_context, &job);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        return 101;
    }
    pthread_setname_np(builder, "orvix-context");
    pthread_join(builder, nullptr);
    if (!job.options) {
        std::fputs("orvix: the generated application context failed during creation\n", stderr);
        return 101;
    }
    system::mark_startup(system::StartupStage::ContextBuilt);

    // Every window needs the display; without one, one clear line.
    if (auto const display = platform::open_display(std::string(kProgramName)); !display) {
        std::fprintf(stderr, "orvix: %s\n", display.error().c_str());
        return 101;
    }
    system::mark_startup(system::StartupStage::DisplayOpened);

    // The application and its managed states.
    platform::Application app(std::move(*job.options));
    manage_shell_states(app, std::move(*target));

    // Run; a later launch hands its links over and ends here.
    auto const result = app.run(set_up_shell);
    stop_shell_work(app);
    if (!result) {
        std::fprintf(stderr, "error while running Orvix: %s\n", result.error().c_str());
        return 101;
    }
    return 0;
}

} // namespace orvix::desktop
