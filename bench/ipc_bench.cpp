// The page bridge's cost: p50 and p99 of info() round trips from the app
// page (10,000 calls, timed per batch of 100 as the page's clock is coarse), and the time to send a 16 MiB and a 128
// MiB string argument to the host, for the shell beside a bare WebKit message-with-reply echo (bare_ipc_echo) with the
// same page-side measurement, in the same run, alternating. Runs under a display (make bench starts Xvfb); the shell is
// the e2e build's, whose production URL is the page this program serves.
//
// Usage: ipc_bench [RUNS]   (default 3 of each)
//        ipc_bench shell    (one measurement in a shell window, as JSON)

#include "bench/shell_bench.hpp"
#include "desktop/src/platform/application.hpp"
#include "tests/support/build_paths.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

std::string measure_script()
{
    std::ifstream file(orvix::test_support::from_executable(ORVIX_IPC_MEASURE_JS));
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// One measurement in a shell window on the app page; prints its JSON.
int measure_in_shell()
{
    return orvix::bench::measure_in_shell_window(nullptr, [](orvix::platform::Application& application) {
        auto const measured = application.run_script("main",
            measure_script()
                + "\nreturn await measure(() => window.__ORVIX_DESKTOP__.info(),"
                  " (text) => window.__ORVIX_IPC__.invoke('desktop_info', { contents: text }));",
            orvix::bench::kScriptTimeLimit);
        if (measured) {
            std::puts(measured->c_str());
        } else {
            std::fprintf(stderr, "measurement failed: %s\n", measured.error().c_str());
        }
    });
}

json run_child(std::string const& command) { return json::parse(orvix::bench::child_output(command), nullptr, false); }

int run(int argc, char** argv)
{
    std::string const mode = argc > 1 ? argv[1] : "";
    if (mode == "shell") {
        return measure_in_shell();
    }
    int runs = 3;
    if (!mode.empty()) {
        auto const [end, error] = std::from_chars(mode.data(), mode.data() + mode.size(), runs);
        if (error != std::errc {} || end != mode.data() + mode.size() || runs < 1) {
            std::fputs("usage: ipc_bench [RUNS] | ipc_bench shell\n", stderr);
            return 2;
        }
    }
    std::string const self = std::string(argv[0]) + " shell 2>/dev/null";
    std::string const bare = orvix::test_support::from_executable(ORVIX_BARE_IPC_ECHO).string() + " "
        + orvix::test_support::from_executable(ORVIX_IPC_MEASURE_JS).string() + " 2>/dev/null";
    std::array<char const*, 4> const figures { "p50", "p99", "large16", "large128" };
    std::vector<std::vector<double>> shell(figures.size());
    std::vector<std::vector<double>> baseline(figures.size());
    double resolution = 0;
    for (int run = 0; run < runs; ++run) {
        for (auto const& [command, into] : { std::pair { self, &shell }, std::pair { bare, &baseline } }) {
            auto const measured = run_child(command);
            if (!measured.is_object()) {
                std::fprintf(stderr, "a measurement failed: %s\n", command.c_str());
                return 1;
            }
            for (std::size_t i = 0; i < figures.size(); ++i) {
                (*into)[i].push_back(measured.value(figures[i], 0.0));
            }
            resolution = std::max(resolution, measured.value("resolution", 0.0));
        }
    }
    std::printf("page bridge, median of %d runs each, in ms (round trips: time per call in batches of 100, "
                "resolution %.3f ms)\n",
        runs, resolution);
    std::printf("%-36s %12s %12s %8s\n", "", "shell", "bare echo", "ratio");
    std::array<char const*, 4> const labels { "info() round trip p50", "info() round trip p99",
        "16 MiB string to the host", "128 MiB string to the host" };
    for (std::size_t i = 0; i < figures.size(); ++i) {
        auto const ours = orvix::bench::median(shell[i]);
        auto const theirs = orvix::bench::median(baseline[i]);
        std::printf("%-36s %12.3f %12.3f %8.2f\n", labels.at(i), ours, theirs, theirs > 0 ? ours / theirs : 0.0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (std::exception const& error) {
        std::fprintf(stderr, "ipc_bench: %s\n", error.what());
        return 1;
    }
}
