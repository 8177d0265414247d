#pragma once

// The URL Standard's basic URL parser: a state machine over the input's code
// points. Used by Url::parse and by Url's setters (with a state override).
// Each run is independent and keeps no state; safe on any thread.

#include "core/src/url/url.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace orvix::url {

class UrlParser {
public:
    enum class State {
        SchemeStart,
        Scheme,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        Authority,
        Host,
        Hostname,
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };

    static std::expected<Url, std::string> parse(std::string_view input, Url const* base);

    // Runs the parser on an existing URL from the given state, as the setters
    // do. Only the path start, query and fragment states are used this way.
    static void parse_into(std::string_view input, Url& url, State state_override);

private:
    UrlParser(std::u32string input, Url const* base, Url& url, std::optional<State> state_override);

    std::expected<void, std::string> run();

    char32_t at(std::ptrdiff_t index) const;
    bool remaining_starts_with(char32_t c) const { return at(m_pointer + 1) == c; }
    bool starts_with_windows_drive_letter(std::ptrdiff_t from) const;

    std::u32string m_input;
    Url const* m_base;
    Url& m_url;
    std::optional<State> m_state_override;
    State m_state;
    std::u32string m_buffer;
    std::ptrdiff_t m_pointer = 0;
    bool m_at_sign_seen = false;
    bool m_inside_brackets = false;
    bool m_password_token_seen = false;
};

} // namespace orvix::url
