// The Linux default handler is xdg-open, given the URL as its one argument.

#include "core/src/mcp/host/rate_limiter.hpp"
#include "desktop/src/platform/g_ref_ptr.hpp"
#include "desktop/src/platform/open_external.hpp"

#include <array>
#include <chrono>
#include <glib.h>
#include <string>

namespace orvix::platform {

void open_external(url::Url const& url)
{
    // The same sliding-window limiter that bounds the bridge's calls; it may
    // be asked from any thread.
    static mcp::host::RateLimiter limiter(kHandoffsPerSecond, std::chrono::seconds(1));
    if (!limiter.allow_at(std::chrono::steady_clock::now())) {
        return;
    }
    std::string program = "xdg-open";
    std::string argument = url.href();
    std::array<gchar*, 3> argv { program.data(), argument.data(), nullptr };
    // Without G_SPAWN_DO_NOT_REAP_CHILD the handler runs as a grandchild
    // that nobody has to wait for; its output is not ours to show.
    // NOLINTBEGIN(clang-analyzer-optin.core.EnumCastOutOfRange): GSpawnFlags is a set of bits.
    auto const flags
        = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    // NOLINTEND(clang-analyzer-optin.core.EnumCastOutOfRange)
    // A handler that cannot start leaves the link unopened, as a handler that fails would.
    GError* error = nullptr;
    g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, &error);
    GErrorPtr const ignored(error);
}

} // namespace orvix::platform
