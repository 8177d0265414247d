// An MCP tools/call the whole way: a client on this machine, the shell's
// bridge, the app page's MCP server (tests/e2e/web/mcp_server.js, its echo
// tool), the bridge again and the client. p50 and p99 of 50 calls
// (the bridge allows 60 in any 10 seconds), beside the sum of its two parts
// measured in the same run: the bridge's relay with an emitter that answers
// at once (bridge_bench's round trip) and the bare WebKit page round trip
// (bare_ipc_echo's ping).
//
// Usage: mcp_page_bench [RUNS]   (default 3)
//        mcp_page_bench shell    (one measurement in a shell window, as JSON)

#include "bench/shell_bench.hpp"
#include "desktop/src/platform/application.hpp"
#include "tests/support/build_paths.hpp"
#include "tests/support/loopback.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kBridgePort = 47890;
constexpr int kCalls = 50;
constexpr std::string_view kToken = "bench-token-0123456789";

std::string file_text(char const* path)
{
    std::ifstream file(path);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// One call: connect, POST, read the reply until the bridge closes; in microseconds, or -1.
double call_once(int id)
{
    json const call { { "jsonrpc", "2.0" }, { "id", id }, { "method", "tools/call" },
        { "params", { { "name", "echo" }, { "arguments", { { "text", "hello" } } } } } };
    auto const body = call.dump();
    auto const request = "POST /mcp/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(kBridgePort)
        + "\r\nAuthorization: Bearer " + std::string(kToken)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    auto const start = Clock::now();
    auto const reply = orvix::test_support::exchange_with_loopback(kBridgePort, request, 30s);
    auto const elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return reply.starts_with("HTTP/1.1 200") ? elapsed : -1;
}

// The calls in a shell window whose page serves MCP; prints {"p50": us, "p99": us}.
int measure_in_shell()
{
    return orvix::bench::measure_in_shell_window(nullptr, [](orvix::platform::Application& application) {
        // The page's MCP server, as a module made from its file.
        auto const started = application.run_script("main",
            "const source = "
                + json(file_text(orvix::test_support::from_executable(ORVIX_MCP_SERVER_JS).c_str())).dump()
                + ";"
                  "const server = await import(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));"
                  "return (await server.startMcpServer({ token: "
                + json(std::string(kToken)).dump() + ", port: " + std::to_string(kBridgePort) + " })).running;",
            orvix::bench::kScriptTimeLimit);
        std::vector<double> times;
        for (int id = 0; started && *started == "true" && id < kCalls; ++id) {
            if (auto const elapsed = call_once(id); elapsed >= 0) {
                times.push_back(elapsed);
            }
        }
        std::ranges::sort(times);
        if (times.size() == kCalls) {
            std::printf("{\"p50\":%.1f,\"p99\":%.1f}\n", times[times.size() / 2], times[times.size() * 99 / 100]);
        } else {
            std::fprintf(stderr, "the calls failed: %s\n", started ? started->c_str() : started.error().c_str());
        }
    });
}

// The number after label on bridge_bench's line of the bridge's round trip.
double bridge_relay_p50(std::string const& output)
{
    auto const line = output.find("  bridge    p50");
    return line == std::string::npos ? 0.0 : std::atof(output.c_str() + line + 15);
}

using orvix::bench::child_output;
using orvix::bench::median;

int run(int argc, char** argv)
{
    std::string const mode = argc > 1 ? argv[1] : "";
    if (mode == "shell") {
        return measure_in_shell();
    }
    int const runs = mode.empty() ? 3 : std::max(1, std::atoi(mode.c_str()));
    std::vector<double> p50s;
    std::vector<double> p99s;
    std::vector<double> relays;
    std::vector<double> pages;
    for (int i = 0; i < runs; ++i) {
        auto const whole = json::parse(child_output(std::string(argv[0]) + " shell 2>/dev/null"), nullptr, false);
        auto const page
            = json::parse(child_output(orvix::test_support::from_executable(ORVIX_BARE_IPC_ECHO).string() + " "
                              + orvix::test_support::from_executable(ORVIX_IPC_MEASURE_JS).string() + " 2>/dev/null"),
                nullptr, false);
        auto const relay = bridge_relay_p50(
            child_output(orvix::test_support::from_executable(ORVIX_BRIDGE_BENCH).string() + " 200 0 2>/dev/null"));
        if (!whole.is_object() || !page.is_object() || relay <= 0) {
            std::fputs("a measurement failed\n", stderr);
            return 1;
        }
        p50s.push_back(whole.value("p50", 0.0));
        p99s.push_back(whole.value("p99", 0.0));
        relays.push_back(relay);
        pages.push_back(page.value("p50", 0.0) * 1000);
    }
    auto const sum = median(relays) + median(pages);
    std::printf("MCP tools/call through the page, median of %d runs, in microseconds\n", runs);
    std::printf("  whole way   p50 %8.1f   p99 %8.1f\n", median(p50s), median(p99s));
    std::printf("  parts       relay p50 %8.1f + bare page round trip p50 %8.1f = %8.1f   ratio %.2f\n", median(relays),
        median(pages), sum, sum > 0 ? median(p50s) / sum : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (std::exception const& error) {
        std::fprintf(stderr, "mcp_page_bench: %s\n", error.what());
        return 1;
    }
}
