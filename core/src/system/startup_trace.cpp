#include "core/src/system/startup_trace.hpp"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace orvix::system {
namespace {

constexpr std::array<std::string_view, kStartupStageCount> kNames {
    "main",
    "context-built",
    "display-opened",
    "registered",
    "activated",
    "web-context-ready",
    "first-view-created",
    "web-process-launching",
    "first-document-announced",
    "loader-committed",
    "app-requested",
    "app-committed",
    "app-loaded",
};

// Opened once, on first use, and kept for the life of the process; never
// inherited by the processes the shell starts.
int trace_fd()
{
    static int const fd = [] {
        char const* path = std::getenv("ORVIX_STARTUP_TRACE");
        if (path == nullptr || *path == '\0') {
            return -1;
        }
        return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }();
    return fd;
}

// Whether each stage has been written.
std::array<std::atomic<bool>, kStartupStageCount>& marked()
{
    static std::array<std::atomic<bool>, kStartupStageCount> stages {};
    return stages;
}

} // namespace

std::string_view startup_stage_name(StartupStage stage) { return kNames.at(static_cast<std::size_t>(stage)); }

bool startup_trace_enabled() { return trace_fd() >= 0; }

void mark_startup(StartupStage stage)
{
    int const fd = trace_fd();
    if (fd < 0 || marked().at(static_cast<std::size_t>(stage)).exchange(true)) {
        return;
    }
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto const name = startup_stage_name(stage);
    std::array<char, 96> line {};
    int const length = std::snprintf(line.data(), line.size(), "%.*s %lld\n", static_cast<int>(name.size()),
        name.data(), (static_cast<long long>(now.tv_sec) * 1'000'000'000LL) + now.tv_nsec);
    if (length > 0) {
        // One write per line with O_APPEND: lines never interleave. A trace
        // that cannot be written is lost; start-up goes on.
        [[maybe_unused]] auto const written = ::write(fd, line.data(), static_cast<std::size_t>(length));
    }
}

} // namespace orvix::system
