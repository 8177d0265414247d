#pragma once

// The user messages between a window's page bridge in its web process (the
// shell's web-process extension) and the window in the UI process, with the
// GVariant type of each one's parameters. Strings that a page gives travel
// as byte arrays, so that their length and content arrive exactly.
//
// A document number names one top-level document of one window for as long
// as the shell runs; the extension gives it when the document's window
// object is made, and no page ever sees it.

#include <cstddef>

namespace orvix::platform::page_channel_messages {

// The texts that reject a page's call when its message is refused (its
// document is no longer the window's current one, or it could not be sent)
// or malformed, the same in either process.
inline constexpr char const* kRefused = "IPC message refused";
inline constexpr char const* kMalformed = "IPC message malformed";

// Strings of at least this many UTF-16 code units travel outside the JSON
// texts of a call's arguments and of its reply instead of inside them. The
// web-process extension hands the number to the page bridge's script.
inline constexpr std::size_t kLongStringLength = 65536;

// Web process to window: this document is now the window's top-level one
// (new, or back from the back-forward cache): its number.
inline constexpr char const* kDocument = "orvix-document";
inline constexpr char const* kDocumentType = "(t)";

// Web process to window, answered with kReply: a call of a top-level
// document. Its number and URL as the web process sees them, the mark of
// its long strings, whether the arguments are a bytes payload rather than
// JSON, the command, the arguments' JSON text ("null" for a bytes payload)
// and the byte lengths of the long strings, which come in the message's one
// file (long_strings.hpp).
inline constexpr char const* kCall = "orvix-call";
inline constexpr char const* kCallType = "(tssbayayat)";

// Window to web process: whether the call succeeded; the reply's JSON text,
// with the call's mark for its long strings, or the text of the refusal;
// and the lengths of those strings, in the message's one file.
inline constexpr char const* kReply = "orvix-reply";
inline constexpr char const* kReplyType = "(bayat)";

// Window to web process: host events for one document, its number and the
// JSON text of a list of [callback handle, event message] pairs.
inline constexpr char const* kEvent = "orvix-event";
inline constexpr char const* kEventType = "(tay)";

// Web process to window: the app's top-level document is activating a link
// with a "download" attribute; the link's URL. The window lets the download
// that follows through (download_tickets.hpp).
inline constexpr char const* kDownloadLink = "orvix-download-link";
inline constexpr char const* kDownloadLinkType = "s";

} // namespace orvix::platform::page_channel_messages
