#pragma once

// The reply to a page call, made ready to send: its JSON text, in which the
// long strings are marked, and the sealed memory file that carries them. It
// is made on the thread that answered, so that the main thread only sends
// it, however long its strings are.
//
// Threads: any; a PreparedReply belongs to one thread at a time.

#include "desktop/src/platform/long_strings.hpp"
#include "desktop/src/platform/page_responder.hpp"

#include <optional>
#include <string>

namespace orvix::platform {

struct PreparedReply {
    bool succeeded = false;
    // The reply's JSON text, with the call's mark for its long strings, or
    // the text of the refusal.
    std::string text;
    std::optional<SealedStrings> long_strings;
};

// Whether a UTF-8 text is a long string: whether it holds at least
// kLongStringLength UTF-16 code units, as the page counts a string's length.
bool is_long_string(std::string const& text);

// The answer made ready: a success's long strings move into a sealed file and
// leave an object {mark: index} in their places; a rejection is its text.
// When no file can be made, the call is refused with "IPC message refused".
PreparedReply prepare_reply(std::string const& mark, PageReply answer);

} // namespace orvix::platform
