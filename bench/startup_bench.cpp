// Start-up: from exec to the app page's load event, for the shell (through
// its loader) beside a bare WebKitGTK window loading the same page directly
// and, where it is installed, Chromium's app window (--app) on the same page:
// in the same run, alternating, after one warm-up run of each; median of the
// runs. Then the PSS of each whole process tree (UI, web, network, GPU and
// zygote processes) once the page is loaded. Runs under a display (make bench
// starts Xvfb). The shell is the e2e build's, whose production URL is the
// page this program serves.
//
// With --breakdown, the shell's runs also write their start-up trace, and the
// median time of each stage since exec is printed.
//
// Usage: startup_bench [--breakdown] [RUNS]   (default 10)

#include "bench/page_server.hpp"
#include "bench/soak_support.hpp"
#include "core/src/build_config.hpp"
#include "core/src/system/startup_trace.hpp"
#include "tests/support/build_paths.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using orvix::bench::Clock;
using orvix::bench::PageServer;
using namespace std::chrono_literals;

pid_t spawn(std::vector<std::string> arguments, std::string const& state_dir, std::string const& trace)
{
    pid_t const pid = ::fork();
    if (pid == 0) {
        // Window state and site data go to the benchmark's folder, kept
        // across its runs as a user's are, never to the user's own.
        ::setenv("XDG_STATE_HOME", state_dir.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (state_dir + "/data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (state_dir + "/cache").c_str(), 1);
        if (trace.empty()) {
            ::unsetenv("ORVIX_STARTUP_TRACE");
        } else {
            ::setenv("ORVIX_STARTUP_TRACE", trace.c_str(), 1);
        }
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The sum of the tree's proportional set sizes, in KiB.
long tree_pss_kib(pid_t root)
{
    long total = 0;
    for (auto const pid : orvix::bench::process_tree(root)) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line)) {
            if (line.starts_with("Pss:")) {
                total += std::stol(line.substr(4));
                break;
            }
        }
    }
    return total;
}

void stop(pid_t pid)
{
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

using Stages = std::array<double, orvix::system::kStartupStageCount>;

struct Sample {
    double ms;
    long pss_kib;
    int connections; // To the app's server, until the page had loaded.
    Stages stages; // Milliseconds from exec to each stage; NaN where the trace has none.
};

// Each stage of the shell's start-up trace, in milliseconds since start.
Stages read_trace(std::string const& path, Clock::time_point start)
{
    Stages stages;
    stages.fill(std::numeric_limits<double>::quiet_NaN());
    std::ifstream file(path);
    std::string name;
    long long nanoseconds = 0;
    while (file >> name >> nanoseconds) {
        for (std::size_t stage = 0; stage < stages.size(); ++stage) {
            if (orvix::system::startup_stage_name(static_cast<orvix::system::StartupStage>(stage)) == name) {
                auto const at = Clock::time_point(std::chrono::nanoseconds(nanoseconds));
                stages.at(stage) = std::chrono::duration<double, std::milli>(at - start).count();
            }
        }
    }
    return stages;
}

Sample measure(PageServer& server, std::vector<std::string> const& command, std::string const& state_dir,
    std::string const& trace = {})
{
    if (!trace.empty()) {
        std::filesystem::remove(trace);
    }
    server.reset();
    auto const start = Clock::now();
    pid_t const pid = spawn(command, state_dir, trace);
    Clock::time_point loaded;
    if (!server.wait_loaded(60s, loaded)) {
        std::fprintf(stderr, "%s never loaded the page\n", command[0].c_str());
        stop(pid);
        std::exit(1);
    }
    // Let the processes settle before their memory is counted.
    std::this_thread::sleep_for(1s);
    int const connections = server.connections();
    Sample sample { std::chrono::duration<double, std::milli>(loaded - start).count(), tree_pss_kib(pid), connections,
        {} };
    stop(pid);
    sample.stages = trace.empty() ? Stages {} : read_trace(trace, start);
    return sample;
}

double median(std::vector<double> values)
{
    std::erase_if(values, [](double value) { return std::isnan(value); });
    if (values.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// Chromium from the distribution, when it is installed.
std::optional<std::string> chromium_executable()
{
    for (char const* path : { "/usr/bin/chromium", "/usr/bin/chromium-browser" }) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return std::nullopt;
}

// Chromium's app window on the URL with a profile of its own. As root, as in
// the test environment, Chromium refuses to run with its sandbox; the shell
// and the bare window keep theirs.
std::vector<std::string> chromium_command(
    std::string const& executable, std::string const& url, std::string const& profile)
{
    std::vector<std::string> command { executable, "--app=" + url, "--user-data-dir=" + profile, "--no-first-run",
        "--no-default-browser-check", "--password-store=basic", "--window-size=1280,800" };
    if (::geteuid() == 0) {
        command.emplace_back("--no-sandbox");
    }
    return command;
}

struct Series {
    std::string name;
    std::vector<std::string> command;
    std::string trace;
    std::vector<double> ms;
    std::vector<double> pss;
    std::vector<double> connections;
    std::vector<Stages> stages;
};

// The median time from exec to each stage, for the shell and for the bare
// window where it passes the same stage, with the time since the stage before.
void print_breakdown(Series const& shell, Series const& bare)
{
    std::printf("start-up by stage, median ms since exec (+ since the stage before)\n");
    std::printf("  %-26s %18s %18s\n", "stage", "shell", "bare window");
    std::array<double, 2> before {};
    auto const column = [&before](Series const& one, std::size_t stage, std::size_t index) {
        std::vector<double> at;
        at.reserve(one.stages.size());
        for (auto const& stages : one.stages) {
            at.push_back(stages.at(stage));
        }
        double const ms = median(at);
        if (std::isnan(ms)) {
            return std::string(18, ' ');
        }
        std::array<char, 32> text {};
        std::snprintf(text.data(), text.size(), "%8.1f (+%6.1f)", ms, ms - before.at(index));
        before.at(index) = ms;
        return std::string(text.data());
    };
    for (std::size_t stage = 0; stage < orvix::system::kStartupStageCount; ++stage) {
        auto const name = orvix::system::startup_stage_name(static_cast<orvix::system::StartupStage>(stage));
        auto const shell_text = column(shell, stage, 0);
        auto const bare_text = column(bare, stage, 1);
        std::printf(
            "  %-26.*s %s %s\n", static_cast<int>(name.size()), name.data(), shell_text.c_str(), bare_text.c_str());
    }
    std::printf("  %-26s %8.1f (+%6.1f) %8.1f (+%6.1f)\n", "load event reported", median(shell.ms),
        median(shell.ms) - before.at(0), median(bare.ms), median(bare.ms) - before.at(1));
}

} // namespace

int main(int argc, char** argv)
{
    bool breakdown = false;
    int runs = 10;
    for (int index = 1; index < argc; ++index) {
        std::string_view const argument(argv[index]);
        if (argument == "--breakdown") {
            breakdown = true;
        } else {
            runs = std::max(std::atoi(argv[index]), 10);
        }
    }
    std::string const url(orvix::build::kProductionUrl);
    auto const port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    PageServer server(port);
    auto const state_dir = (std::filesystem::temp_directory_path() / "orvix-startup-bench").string();
    std::filesystem::remove_all(state_dir);
    std::filesystem::create_directories(state_dir);

    std::vector<Series> series;
    series.push_back(
        { "shell (through the loader)", { orvix::test_support::from_executable(ORVIX_SHELL_EXECUTABLE).string() },
            breakdown ? state_dir + "/trace" : std::string(), {}, {}, {}, {} });
    series.push_back(
        { "bare WebKitGTK window", { orvix::test_support::from_executable(ORVIX_BARE_WEBVIEW).string(), url },
            breakdown ? state_dir + "/bare-trace" : std::string(), {}, {}, {}, {} });
    auto const chromium = chromium_executable();
    if (chromium) {
        auto command = chromium_command(*chromium, url, state_dir + "/chromium");
        series.push_back({ "Chromium --app window", std::move(command), {}, {}, {}, {}, {} });
    }

    // One warm-up run of each (Chromium makes its profile then), not counted.
    for (auto const& one : series) {
        measure(server, one.command, state_dir);
    }
    // Alternating, starting with a different one each round.
    for (int run = 0; run < runs; ++run) {
        for (std::size_t turn = 0; turn < series.size(); ++turn) {
            auto& one = series.at((turn + static_cast<std::size_t>(run)) % series.size());
            auto const sample = measure(server, one.command, state_dir, one.trace);
            one.ms.push_back(sample.ms);
            one.pss.push_back(static_cast<double>(sample.pss_kib));
            one.connections.push_back(sample.connections);
            one.stages.push_back(sample.stages);
        }
    }
    std::filesystem::remove_all(state_dir);

    std::printf("start-up to the app page's load event, median of %d runs each\n", runs);
    double const bare_ms = median(series.at(1).ms);
    double const bare_pss = median(series.at(1).pss);
    for (auto const& one : series) {
        std::printf("  %-28s %8.1f ms  %6.3f x bare   PSS %7.1f MiB  %6.3f x bare   %.0f connection(s)\n",
            one.name.c_str(), median(one.ms), median(one.ms) / bare_ms, median(one.pss) / 1024,
            median(one.pss) / bare_pss, median(one.connections));
    }
    if (chromium) {
        std::printf("  shell / Chromium             %8.3f   (Chromium without its sandbox, as root needs; the shell "
                    "with its own)\n",
            median(series.at(0).ms) / median(series.at(2).ms));
    } else {
        std::printf("  (Chromium is not installed: make bench installs it)\n");
    }
    if (breakdown) {
        print_breakdown(series.at(0), series.at(1));
    }
    return 0;
}
