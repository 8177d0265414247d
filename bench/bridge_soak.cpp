// The MCP bridge under sustained valid load: a client on this machine calls
// the app page's MCP server (tests/e2e/web/mcp_server.js, its echo tool)
// through the shell's bridge as fast as the bridge's rate limit allows, for
// the given minutes (default 10). Every minute it prints the calls so far,
// any that failed, and the shell's threads, descriptors and resident memory.
// It fails when a call was not answered, or when threads or descriptors at
// the end exceed those after the first minute, or resident memory grew by
// 5 % or more since then.
//
// Usage: bridge_soak [MINUTES]

#include "bench/shell_bench.hpp"
#include "bench/soak_support.hpp"
#include "desktop/src/platform/application.hpp"
#include "tests/support/build_paths.hpp"
#include "tests/support/loopback.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kBridgePort = 47891;
constexpr std::string_view kToken = "soak-token-0123456789";
// The bridge allows 60 calls in any 10 seconds; a little slower than that
// keeps every call inside the limit.
constexpr auto kPause = 170ms;

std::string file_text(char const* path)
{
    std::ifstream file(path);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

bool call_once(int id)
{
    json const call { { "jsonrpc", "2.0" }, { "id", id }, { "method", "tools/call" },
        { "params", { { "name", "echo" }, { "arguments", { { "text", "soak " + std::to_string(id) } } } } } };
    auto const body = call.dump();
    auto const request = "POST /mcp/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(kBridgePort)
        + "\r\nAuthorization: Bearer " + std::string(kToken)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    auto const reply = orvix::test_support::exchange_with_loopback(kBridgePort, request, 30s);
    return reply.starts_with("HTTP/1.1 200") && reply.find("soak " + std::to_string(id)) != std::string::npos;
}

} // namespace

int main(int argc, char** argv)
{
    int const minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    bool passed = false;
    int const status = orvix::bench::measure_in_shell_window(nullptr, [&](orvix::platform::Application& application) {
        auto const started = application.run_script("main",
            "const source = "
                + json(file_text(orvix::test_support::from_executable(ORVIX_MCP_SERVER_JS).c_str())).dump()
                + "; const server = await import(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));"
                  " return (await server.startMcpServer({ token: "
                + json(std::string(kToken)).dump() + ", port: " + std::to_string(kBridgePort) + " })).running;",
            orvix::bench::kScriptTimeLimit);
        if (!started || *started != "true") {
            std::fprintf(
                stderr, "the bridge did not start: %s\n", started ? started->c_str() : started.error().c_str());
            return;
        }
        std::printf("minute      calls  failed  threads  descriptors   RSS MiB\n");
        auto const end = Clock::now() + std::chrono::minutes(minutes);
        auto next_sample = Clock::now() + 1min;
        int calls = 0;
        int failed = 0;
        orvix::bench::ProcessSample first {};
        orvix::bench::ProcessSample last {};
        for (int minute = 1; Clock::now() < end;) {
            failed += call_once(calls) ? 0 : 1;
            ++calls;
            std::this_thread::sleep_for(kPause);
            if (Clock::now() >= next_sample) {
                last = orvix::bench::sample_process();
                if (minute == 1) {
                    first = last;
                }
                std::printf("%6d %10d %7d %8ld %12ld %9.1f\n", minute, calls, failed, last.threads, last.descriptors,
                    static_cast<double>(last.rss_kib) / 1024);
                std::fflush(stdout);
                ++minute;
                next_sample += 1min;
            }
        }
        double const growth = first.rss_kib > 0
            ? static_cast<double>(last.rss_kib - first.rss_kib) / static_cast<double>(first.rss_kib)
            : 0;
        passed = failed == 0 && last.threads <= first.threads && last.descriptors <= first.descriptors && growth < 0.05;
        std::printf("%d calls, %d failed; threads %ld -> %ld, descriptors %ld -> %ld, RSS %+.1f %% after the first "
                    "minute: %s\n",
            calls, failed, first.threads, last.threads, first.descriptors, last.descriptors, growth * 100,
            passed ? "pass" : "FAIL");
    });
    if (status != 0) {
        return status;
    }
    return passed ? 0 : 1;
}
