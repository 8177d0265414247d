#pragma once

// The shell configuration that every page of a window receives: compact JSON,
// members in ascending order of their names, with every "</" escaped so that
// the text can stand inside a script. Pure; safe on any thread.

#include "core/src/navigation/shell_target.hpp"
#include "core/src/url/url.hpp"

#include <string>
#include <string_view>

namespace orvix::desktop {

// The configuration of a window going to window_target, for a shell started for target.
std::string shell_config_text(navigation::ShellTarget const& target, url::Url const& window_target);

// The page bridge script with the configuration spliced in for its placeholder.
std::string page_bridge_with_config(std::string_view script, std::string_view config_text);

} // namespace orvix::desktop
