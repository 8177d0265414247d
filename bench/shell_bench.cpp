/*
 * Runs a measurement inside a real shell window. It serves the app page on the production URL's
 * port, builds the application with no site data, and opens a window. A driver thread then waits
 * for the page's load report, calls measure and quits the application. The result is 2 if no
 * target resolves, 101 if the run fails, 1 if the page never loaded, and 0 otherwise.
 */
#include "bench/shell_bench.hpp"

#include "bench/page_server.hpp"
#include "core/src/build_config.hpp"
#include "desktop/src/lib/run.hpp"
#include "desktop/src/lib/window.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <thread>

namespace orvix::bench {
namespace {

std::uint16_t production_port()
{
    std::string const url(build::kProductionUrl);
    auto const authority = url.substr(url.find("://") + 3);
    auto const host_port = authority.substr(0, authority.find('/'));
    return static_cast<std::uint16_t>(std::stoi(host_port.substr(host_port.rfind(':') + 1)));
}

} // namespace

int measure_in_shell_window(std::function<void(platform::ApplicationOptions&)> const& adjust,
    std::function<void(platform::Application&)> const& measure)
{
    // The server is listening before the window exists, so the page's first request is answered.
    PageServer server(production_port());
    std::vector<std::string> const arguments { "orvix" };
    auto target = navigation::ShellTarget::resolve(arguments, std::nullopt, std::nullopt, build::kBuildKind);
    if (!target) {
        return 2;
    }
    auto options = desktop::application_options(*target);
    // A benchmark keeps no site data, and leaves the user's own alone.
    options.site_data_directory.clear();
    options.site_cache_directory.clear();
    if (adjust) {
        adjust(options);
    }
    platform::Application app(std::move(options));
    desktop::manage_shell_states(app, std::move(*target));
    std::atomic<bool> loaded_in_time { true };
    std::thread driver;
    // The callback only opens the window and starts the driver, then returns so the event loop can
    // run while measure works off the loop thread.
    auto const result = app.run([&](platform::Application& application) -> std::expected<void, std::string> {
        if (auto opened = desktop::open_window(application, std::nullopt); !opened) {
            return std::unexpected(opened.error());
        }
        driver = std::thread([&application, &server, &measure, &loaded_in_time] {
            using namespace std::chrono_literals;
            Clock::time_point loaded;
            if (server.wait_loaded(60s, loaded)) {
                measure(application);
            } else {
                std::fputs("the app page never loaded\n", stderr);
                loaded_in_time = false;
            }
            std::fflush(stdout);
            application.quit();
        });
        return {};
    });
    // The driver is joined only after run returns, because it holds references to locals of this
    // frame.
    desktop::stop_shell_work(app);
    if (driver.joinable()) {
        driver.join();
    }
    if (!result) {
        return 101;
    }
    return loaded_in_time ? 0 : 1;
}

std::string child_output(std::string const& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r"); pipe != nullptr) {
        std::array<char, 4096> buffer {};
        while (auto const count = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
            output.append(buffer.data(), count);
        }
        ::pclose(pipe);
    }
    return output;
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    // For an even count this takes the upper middle, so {1,2,3,4} gives 3. An empty vector gives
    // 0.
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace orvix::bench
