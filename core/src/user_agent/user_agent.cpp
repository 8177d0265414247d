#include "core/src/user_agent/user_agent.hpp"

namespace orvix {

std::string user_agent(std::string_view version, std::string_view os)
{
    // The platform token and the label, compared on the whole text.
    std::string_view platform = "X11; Linux x86_64";
    std::string_view label = "linux";
    if (os == "windows") {
        platform = "Windows NT 10.0; Win64; x64";
        label = "windows";
    } else if (os == "macos") {
        platform = "Macintosh; Intel Mac OS X 10_15_7";
        label = "macos";
    }

    // The browser's part, then the shell's token.
    std::string result = "Mozilla/5.0 (";
    result += platform;
    result += ") AppleWebKit/605.1.15 (KHTML, like Gecko) OrvixDesktop/";
    result += version;
    result += " (";
    result += label;
    result += ')';
    return result;
}

} // namespace orvix
