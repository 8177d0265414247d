/*
 * Maps each channel to its two fixed spellings, lower-case for the configuration and page API,
 * capitalised for debug output.
 */
#include "core/src/navigation/channel.hpp"

namespace orvix::navigation {

std::string_view lower_case_name(Channel channel)
{
    switch (channel) {
    case Channel::Production:
        return "production";
    case Channel::Staging:
        return "staging";
    case Channel::Dev:
        return "dev";
    }
    // A value outside the three enumerators falls back to production, here and in debug_name.
    return "production";
}

std::string_view debug_name(Channel channel)
{
    switch (channel) {
    case Channel::Production:
        return "Production";
    case Channel::Staging:
        return "Staging";
    case Channel::Dev:
        return "Dev";
    }
    return "Production";
}

} // namespace orvix::navigation
