#pragma once

// The arguments of a page call, decoded by key against a command's
// description: each key's JSON type, whether it is required, and the exact
// rejection texts when it is missing or has the wrong type. Keys that the
// description does not name are ignored. Long strings travel outside the
// arguments' JSON text (long_strings.hpp); a string argument then views its
// bytes where they arrived, and any other argument gets them put back in its
// place. Pure; safe on any thread.

#include "desktop/src/platform/long_strings.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvix::platform {

enum class ArgumentType {
    // A JSON string.
    String,
    // A JSON integer from 0 to 65535.
    Port,
    // A JSON integer from 0 to 2^64 - 1, such as a callback handle.
    Unsigned,
    // Any JSON value, JSON null included.
    Json,
};

enum class Presence {
    Required,
    // Absent when the key is missing or its value is JSON null.
    Optional,
};

// What a call carries: a JSON value (an object of named arguments), or raw
// bytes, which a page sends by passing an ArrayBuffer or a typed array as
// the arguments.
enum class ArgumentsPayload {
    Json,
    Bytes,
};

struct ArgumentRule {
    std::string_view key;
    ArgumentType type;
    Presence presence = Presence::Required;
};

// The long strings of a call, which travelled outside its JSON text, and the mark that
// stands for each in the text: an object whose one member, named by the
// mark, gives the string's place among them. The strings are valid UTF-8.
struct LongStringText {
    std::string mark;
    std::shared_ptr<LongStrings const> strings;
};

// Whether every mark in args names one of the long strings.
bool marks_are_in_range(nlohmann::json const& args, LongStringText const& long_strings);

// The arguments of a call as its message carries them, once the call is
// found well formed: its command's name is UTF-8 without U+0000 (a name with
// one would be matched on the text before it wherever it becomes a C
// string), its arguments' text is JSON, and every mark in it names one of
// the long strings. Nothing when any of that fails.
std::optional<nlohmann::json> read_call_arguments(
    std::string_view command, std::string_view args_text, LongStringText const& long_strings);

// A string argument: bytes of its own, or a view of a long string where it
// arrived, which it keeps.
class PageText {
public:
    PageText() = default;
    explicit PageText(std::string text)
        : m_owned(std::move(text))
    {
    }
    PageText(std::shared_ptr<LongStrings const> strings, std::string_view text)
        : m_strings(std::move(strings))
        , m_view(text)
    {
    }

    std::string_view view() const { return m_strings ? m_view : std::string_view(m_owned); }
    // The text as a string of its own, copied when it is a view.
    std::string into_string() && { return m_strings ? std::string(m_view) : std::move(m_owned); }

private:
    std::string m_owned;
    std::shared_ptr<LongStrings const> m_strings;
    std::string_view m_view;
};

// The decoded arguments, in the order of their rules. Each accessor
// must be asked for the type its description declares.
class PageArguments {
public:
    using Value = std::variant<std::monostate, PageText, std::uint16_t, std::uint64_t, nlohmann::json>;

    explicit PageArguments(std::vector<Value> values)
        : m_values(std::move(values))
    {
    }

    std::string_view string(std::size_t index) const { return std::get<PageText>(m_values.at(index)).view(); }
    // Moves the string out, for a handler that keeps it.
    std::string take_string(std::size_t index)
    {
        return std::move(std::get<PageText>(m_values.at(index))).into_string();
    }
    // Moves the text out without a copy, for a handler that keeps a long one.
    PageText take_text(std::size_t index) { return std::move(std::get<PageText>(m_values.at(index))); }
    std::optional<std::string> optional_string(std::size_t index) const;
    std::uint16_t port(std::size_t index) const { return std::get<std::uint16_t>(m_values.at(index)); }
    std::optional<std::uint16_t> optional_port(std::size_t index) const;
    std::uint64_t unsigned_integer(std::size_t index) const { return std::get<std::uint64_t>(m_values.at(index)); }
    nlohmann::json const& json(std::size_t index) const { return std::get<nlohmann::json>(m_values.at(index)); }
    nlohmann::json take_json(std::size_t index) { return std::move(std::get<nlohmann::json>(m_values.at(index))); }

private:
    std::vector<Value> m_values;
};

// Decodes args for command, key by key in the order of rules; the first
// failure gives the argument error's text ("invalid args `key` for command
// `command`: " and the reason) and the keys after it are not looked at. A
// bytes payload has no keys: the first rule fails. The values are moved out
// of args, which a caller that keeps its own passes as a copy.
std::expected<PageArguments, std::string> decode_arguments(std::string_view command, nlohmann::json args,
    std::span<ArgumentRule const> rules, ArgumentsPayload payload = ArgumentsPayload::Json,
    LongStringText const& long_strings = {});

// The argument error's text.
std::string argument_error(std::string_view key, std::string_view command, std::string_view reason);

} // namespace orvix::platform
