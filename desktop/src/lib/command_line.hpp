#pragma once

// The two requests a Linux program answers on its command line without
// starting: --help and --version, wherever they stand (also as the value
// after --dev-url, which no developer's URL is), the first one found
// counting. Everything else on the command line is the target's and the
// deep links'. Pure; safe on any thread.

#include <span>
#include <string>

namespace orvix::desktop {

enum class CommandLineRequest {
    Run,
    Help,
    Version,
};

CommandLineRequest command_line_request(std::span<std::string const> arguments);

// What --help and --version print on standard output.
std::string help_text();
std::string version_text();

} // namespace orvix::desktop
