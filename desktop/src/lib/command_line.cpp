/*
 * Recognises the --help and --version requests and produces the text each one prints. No other
 * argument is interpreted here.
 */
#include "desktop/src/lib/command_line.hpp"

#include "core/src/build_config.hpp"
#include "desktop/src/lib/app_config.hpp"

#include <string_view>

namespace orvix::desktop {

CommandLineRequest command_line_request(std::span<std::string const> arguments)
{
    // The first element is the program name and is skipped; an empty span skips nothing and has
    // nothing to scan. Matching is exact, so --help=x or --HELP count as ordinary arguments.
    for (auto const& argument : arguments.subspan(arguments.empty() ? 0 : 1)) {
        if (argument == "--help") {
            return CommandLineRequest::Help;
        }
        if (argument == "--version") {
            return CommandLineRequest::Version;
        }
    }
    // Neither flag appeared, for example with {orvix, --staging} or an empty list.
    return CommandLineRequest::Run;
}

std::string help_text()
{
    constexpr std::string_view kUsage = R"(Usage: orvix [--staging] [orvix://app/PATH ...]
       orvix --dev-url URL

The Orvix web app as a desktop program. A second launch hands its links to
the shell that is already running and brings it forward.

Options:
  --staging        open the staging app instead of the production app
  --dev-url URL    open a web server on this machine instead (http or https
                   on localhost, 127.0.0.1 or [::1]); debug builds only;
                   also written --dev-url=URL
  --help           print this help and exit
  --version        print the version and exit

Environment:
  ORVIX_DESKTOP_CHANNEL   "staging" opens the staging app
  ORVIX_DESKTOP_URL       a dev URL, as --dev-url (debug builds only)

Links:
  orvix://app/PATH?QUERY  opens PATH (below the app's own path) with QUERY in
                          the shell's main window, or starts the shell on it;
                          paths with "." or ".." segments, a backslash or a
                          percent sign are refused
)";
    return std::string(kUsage);
}

// The product name, a space, the build version, and a trailing newline.
std::string version_text() { return std::string(kProductName) + " " + std::string(build::kVersion) + "\n"; }

} // namespace orvix::desktop
