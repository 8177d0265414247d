#pragma once

// A check of an SQLite database that another component (WebKit's cookie
// store) is about to open and would otherwise fail on without a word: a file
// that SQLite finds is no database, or a damaged one, is moved aside so that
// a new one is started. Safe on any thread; the file must not be in use by
// this process.

#include <optional>
#include <string>

namespace orvix::platform {

// Moves path aside as "<path>.damaged-<UTC time>" when SQLite reports it as
// not a database or as corrupt; a missing, sound, busy or unreadable file
// stays where it is. SQLite's own opening of the file first plays back or
// discards the journal of a change that a crash cut short, so no journal is
// left to be played into a new file. Returns what a user should be told
// once, or nothing.
std::optional<std::string> move_aside_damaged_database(std::string const& path);

} // namespace orvix::platform
