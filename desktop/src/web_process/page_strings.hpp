#pragma once

// A page's strings as they leave its JavaScript world, read through
// JavaScriptCore's C API: the only way to a string's own characters, where
// the GLib API converts through a much slower UTF-8 encoder of its own.
// WebKitGTK 6.0 has no such API, and the 6.0 port will need another route.
// Strings with a lone surrogate are not valid Unicode and are refused.
//
// Threads: the web process's main thread, inside a call from the page; the
// values are valid for that call only.

#include "desktop/src/platform/long_strings.hpp"

#include <JavaScriptCore/JavaScript.h>
#include <expected>
#include <optional>
#include <string>

namespace orvix::web_process {

// The string's UTF-8; nothing when the value is not a string or the string
// has a lone surrogate.
std::optional<std::string> page_string(JSContextRef context, JSValueRef value);

// Appends to the writer, as one string, the UTF-8 of the pieces the value
// lists: an array of strings, none of which ends inside a surrogate pair.
// A long string is read a piece at a time because JavaScriptCore widens an
// 8-bit string into a copy before it gives its characters: a piece's copy
// is small, and its memory is used again for the next. Each piece is
// converted and written on a thread of the writer's own while the next is
// read here.
std::expected<void, platform::LongStringsError> append_page_string(
    JSContextRef context, JSValueRef pieces, platform::LongStringsWriter& writer);

} // namespace orvix::web_process
