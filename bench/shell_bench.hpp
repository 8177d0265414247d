#pragma once

// What the benchmarks that measure a shell window share: the shell on its
// production target, which the e2e build points at a page this process
// serves on loopback; the running of other programs for figures measured
// beside it; and the median of a set of figures.
//
// Threads: measure_in_shell_window runs the event loop on the calling
// thread and the measurement on a thread of its own.

#include "desktop/src/platform/application.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvix::bench {

// How long a benchmark waits for a script in the page: longer than any of
// theirs takes, and short enough that an answer WebKit lost ends the run
// with an error instead of hanging it.
inline constexpr std::chrono::minutes kScriptTimeLimit { 2 };

// Opens the shell's first window on its production target, waits for the app
// page to load, runs measure on another thread (it prints its figures), then
// quits. adjust may change the application's options first. Gives the
// process's exit status: 0, 1 when the page never loaded, 2 for no target,
// 101 when the application could not run.
int measure_in_shell_window(std::function<void(platform::ApplicationOptions&)> const& adjust,
    std::function<void(platform::Application&)> const& measure);

// The standard output of the command, run by the shell.
std::string child_output(std::string const& command);

double median(std::vector<double> values);

} // namespace orvix::bench
