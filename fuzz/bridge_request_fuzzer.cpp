// Arbitrary bytes as a bridge request: first split into lines for the head
// parser, then sent whole through a socket pair to the connection handler,
// with a page that is never there. Nothing may crash, hang or leak, and every
// reply must be a complete HTTP reply.

#include "core/src/mcp/host/bridge_server.hpp"
#include "core/src/mcp/host/request_head.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace orvix::mcp::host;

class AbsentPage : public BridgeEmitter {
public:
    bool emit_request(std::string_view /*event_name*/, nlohmann::json const& /*payload*/) override { return false; }
};

ConnectionContext make_context()
{
    auto options = std::make_shared<BridgeOptions>();
    options->io_timeout = std::chrono::milliseconds(200);
    options->relay_timeout = std::chrono::milliseconds(10);
    options->rate_limit = 1'000'000'000;
    return ConnectionContext {
        std::make_shared<AbsentPage>(),
        std::make_shared<std::atomic<std::uint64_t>>(0),
        "fuzz-token",
        "read_only",
        std::make_shared<PendingRegistry>(),
        std::make_shared<std::atomic<bool>>(true),
        std::make_shared<std::atomic<std::uint64_t>>(0),
        std::make_shared<RateLimiter>(options->rate_limit, options->rate_window),
        std::make_shared<WorkerList>(),
        std::make_shared<std::atomic<bool>>(false),
        8788,
        options,
    };
}

} // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes.
    std::string_view const input(reinterpret_cast<char const*>(data), size);

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < input.size()) {
        auto const end = std::min(input.find('\n', start), input.size());
        lines.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    static_cast<void>(parse_request_head(lines));

    static ConnectionContext const context = make_context();
    std::array<int, 2> pair {};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0) {
        return 0;
    }
    orvix::system::UniqueFd client(pair[0]);
    if (::send(client.get(), input.data(), input.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(input.size())) {
        return 0;
    }
    ::shutdown(client.get(), SHUT_WR);
    {
        orvix::system::UniqueFd const server(pair[1]);
        static_cast<void>(handle_connection(server.get(), context));
    }

    std::string reply;
    std::array<char, 4096> buffer {};
    ssize_t count = 0;
    while ((count = ::recv(client.get(), buffer.data(), buffer.size(), 0)) > 0) {
        reply.append(buffer.data(), static_cast<std::size_t>(count));
    }
    if (!reply.empty()) {
        auto const head_end = reply.find("\r\n\r\n");
        auto const length_at = reply.find("Content-Length: ");
        if (!reply.starts_with("HTTP/1.1 ") || head_end == std::string::npos || length_at == std::string::npos
            || std::stoul(reply.substr(length_at + 16)) != reply.size() - head_end - 4) {
            std::abort();
        }
    }
    return 0;
}
