/*
 * ASCII-only text helpers: lower-casing returns a copy, trimming returns a view into the caller's
 * text, and replace_all edits the string in place.
 */
#include "core/src/system/ascii.hpp"

namespace orvix::system {

std::string ascii_lowercase(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

std::string_view trim_ascii_whitespace(std::string_view text)
{
    auto const first = text.find_first_not_of(kAsciiWhiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    // The length runs to the last non-space byte: for "  ab " first is 2 and last is 3, giving a
    // length of 2 and the view "ab".
    return text.substr(first, text.find_last_not_of(kAsciiWhiteSpace) - first + 1);
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace orvix::system
