#pragma once

// Marks the stages of start-up on the monotonic clock, for the start-up
// benchmark's breakdown. Off unless the environment variable
// ORVIX_STARTUP_TRACE names a file when the first stage is marked; then each
// stage, the first time it is reached, appends one line "<stage> <ns>" to it,
// where ns is CLOCK_MONOTONIC in nanoseconds (the clock the benchmark's
// std::chrono::steady_clock reads). Costs one getenv when off.
//
// Threads: any; each stage is written once however many threads reach it.

#include <cstdint>
#include <string_view>

namespace orvix::system {

// In the order a start normally passes them.
enum class StartupStage : std::uint8_t {
    MainEntered,
    ContextBuilt,
    DisplayOpened,
    Registered,
    Activated,
    WebContextReady,
    FirstViewCreated,
    WebProcessLaunching,
    FirstDocumentAnnounced,
    LoaderCommitted,
    AppRequested,
    AppCommitted,
    AppLoaded,
};

inline constexpr std::size_t kStartupStageCount = static_cast<std::size_t>(StartupStage::AppLoaded) + 1;

// The stage's name in the trace, such as "loader-committed".
std::string_view startup_stage_name(StartupStage stage);

bool startup_trace_enabled();
void mark_startup(StartupStage stage);

} // namespace orvix::system
