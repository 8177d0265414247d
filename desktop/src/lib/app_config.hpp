#pragma once

// The application configuration compiled into the executable: identity and
// the loader page's content security policy (the deep-link scheme is the
// navigation module's). Constants and pure functions; safe on any thread.

#include "core/src/build_config.hpp"
#include "core/src/navigation/channel.hpp"

#include <string>
#include <string_view>

namespace orvix::desktop {

inline constexpr std::string_view kApplicationId = build::kApplicationId;
inline constexpr std::string_view kProductName = "Orvix";
inline constexpr std::string_view kWindowTitle = kProductName;
// The installed executable's name; the windows' X11 class is "Orvix" after it.
inline constexpr std::string_view kProgramName = build::kProgramName;

// The identifier under which one shell runs per channel in a desktop
// session: the production one, and for staging and dev targets the same
// with ".staging" or ".dev", so that a production and a staging shell run
// side by side. Site data and window state keep kApplicationId whatever the
// channel.
std::string application_id(navigation::Channel channel);

// The configured policy for pages served from the embedded assets, with the
// production and staging origins in connect-src.
std::string configured_content_security_policy();

// The served policy: the configured one with the script hash sources appended
// to script-src and, for a development target (debug builds only), its
// origin appended to connect-src so that the loader can probe it.
std::string served_content_security_policy(std::string_view script_hashes, std::string_view dev_origin = {});

} // namespace orvix::desktop
