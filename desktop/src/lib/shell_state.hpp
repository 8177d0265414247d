#pragma once

// The shell's application-wide state: the start target (written once before
// the event loop, read without locking afterwards), the per-window zoom
// factors (under their own lock) and the window counter (atomic). Lives from
// start-up to the end of the process; any thread may use it.

#include "core/src/navigation/shell_target.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace orvix::desktop {

struct ShellState {
    explicit ShellState(navigation::ShellTarget start_target)
        : target(std::move(start_target))
    {
    }

    navigation::ShellTarget const target;
    std::mutex zoom_mutex;
    std::map<std::string, double> zoom_levels;
    std::atomic<std::uint32_t> window_counter { 0 };
};

} // namespace orvix::desktop
