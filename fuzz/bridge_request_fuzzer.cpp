// Arbitrary bytes as a bridge request: first split into lines for the head
// parser, then gathered by the head reader in pieces of the first byte's
// size and served over a socket pair, with a page that is never there.
// Nothing may crash, hang or leak, and every reply must be a complete HTTP
// reply.

#include "core/src/mcp/host/bridge_server.hpp"
#include "core/src/mcp/host/request_head.hpp"
#include "core/src/mcp/host/request_head_reader.hpp"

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

BridgeOptions const& context_options()
{
    static BridgeOptions const options = [] {
        BridgeOptions shortened;
        shortened.io_timeout = std::chrono::milliseconds(200);
        shortened.relay_timeout = std::chrono::milliseconds(10);
        shortened.rate_limit = 1'000'000'000;
        return shortened;
    }();
    return options;
}

ConnectionContext make_context()
{
    auto options = std::make_shared<BridgeOptions>(context_options());
    return ConnectionContext {
        std::make_shared<AbsentPage>(),
        std::make_shared<std::atomic<std::uint64_t>>(0),
        "fuzz-token",
        WriteMode::ReadOnly,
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

    // The head arrives in pieces of one size, from 1 to 16 bytes.
    RequestHeadReader head(context_options().max_head_bytes, context_options().max_head_lines);
    std::size_t const piece = input.empty() ? 1 : (static_cast<unsigned char>(input.front()) % 16) + 1;
    for (std::size_t at = 0; at < input.size() && head.progress() == RequestHeadReader::Progress::NeedMore;
        at += piece) {
        head.feed(input.substr(at, piece));
    }
    head.finish();

    static ConnectionContext const context = make_context();
    std::array<int, 2> pair {};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0) {
        return 0;
    }
    orvix::system::UniqueFd client(pair[0]);
    ::shutdown(client.get(), SHUT_WR);
    {
        orvix::system::UniqueFd const server(pair[1]);
        static_cast<void>(serve_request(server.get(), head, context));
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
