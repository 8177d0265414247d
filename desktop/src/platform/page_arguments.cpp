/*
 * Checks a page call's command name and JSON arguments, then decodes each argument by its rule
 * into a PageArguments value. read_call_arguments runs first, as the message is read: it rejects a
 * command name with U+0000 or invalid UTF-8, text that is not JSON, and marks whose place is past
 * the long strings. decode_arguments then walks the rules in order. A mark standing alone for a
 * string argument becomes a PageText that views the shared long strings; in any other value the
 * marks are replaced by copies of their strings before the type check. describe and expectation
 * build the rejection text for a wrong type or value.
 */
#include "desktop/src/platform/page_arguments.hpp"

#include "core/src/system/utf8.hpp"
#include "desktop/src/platform/json_text.hpp"

#include <algorithm>
#include <limits>

namespace orvix::platform {
namespace {

// How a JSON value is named in a type or value error: its kind, and for a
// scalar its JSON text in backquotes ("integer `70000`", "floating point
// `200.5`", "boolean `true`"); a string is quoted as JSON quotes it.
std::string describe(nlohmann::json const& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
        return "string " + value.dump();
    case nlohmann::json::value_t::array:
        return "sequence";
    default:
        return "map";
    }
}

// The type named after ", expected " in a rejection: a port reads "u16" and an unsigned reads
// "u64".
std::string_view expectation(ArgumentType type)
{
    switch (type) {
    case ArgumentType::String:
        return "a string";
    case ArgumentType::Port:
        return "u16";
    case ArgumentType::Unsigned:
        return "u64";
    case ArgumentType::Json:
        return "any valid JSON value";
    }
    // Reached only for a value outside the enumerators; the text then ends right after "expected
    // ".
    return "";
}

// The place of the string that value stands for, when it is a mark.
std::optional<std::size_t> mark_place(nlohmann::json const& value, LongStringText const& long_strings)
{
    // With no long strings nothing is a mark, and a mark has exactly one member, so an object
    // holding the mark's member beside any other member stays ordinary JSON.
    if (!long_strings.strings || !value.is_object() || value.size() != 1) {
        return std::nullopt;
    }
    auto const place = value.find(long_strings.mark);
    if (place == value.end()) {
        return std::nullopt;
    }
    // A place that is not an unsigned integer, such as -1 or "0", becomes the largest size_t,
    // which marks_are_in_range rejects because no list has that many strings.
    return place->is_number_unsigned() ? place->get<std::size_t>() : std::numeric_limits<std::size_t>::max();
}

// Puts the strings that marks stand for back in their places.
void put_back(nlohmann::json& value, LongStringText const& long_strings)
{
    if (auto const place = mark_place(value, long_strings)) {
        // The place must have passed marks_are_in_range first, as read_call_arguments does; the
        // string's bytes are copied into the JSON value.
        value = std::string((*long_strings.strings)[*place]);
        return;
    }
    if (value.is_object() || value.is_array()) {
        // The recursion reaches marks at any depth, in object member values and array items alike.
        for (auto& item : value) {
            put_back(item, long_strings);
        }
    }
}

// The value, moved out of value, or the reason it does not have the type.
std::expected<PageArguments::Value, std::string> decode(
    nlohmann::json& value, ArgumentType type, LongStringText const& long_strings)
{
    // A string argument that is itself a mark keeps a share of the long strings and views its text
    // there, so the text is not copied.
    if (auto const place = mark_place(value, long_strings); place && type == ArgumentType::String) {
        return PageText(long_strings.strings, (*long_strings.strings)[*place]);
    }
    // Every other case has its nested marks replaced by their strings before the type checks, so a
    // Json argument sees only plain strings.
    put_back(value, long_strings);
    // For a Port given 70000: "invalid value: integer `70000`, expected u16"; given 200.5,
    // is_number_integer is false: "invalid type: floating point `200.5`, expected u16".
    auto const wrong = [&](std::string_view kind) {
        return std::unexpected(std::string(kind) + describe(value) + ", expected " + std::string(expectation(type)));
    };
    switch (type) {
    case ArgumentType::String:
        if (value.is_string()) {
            // The string is moved out of args, which decode_arguments holds by value.
            return PageText(std::move(value.get_ref<std::string&>()));
        }
        return wrong("invalid type: ");
    case ArgumentType::Port:
        if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint16_t>::max()) {
            return static_cast<std::uint16_t>(value.get<std::uint64_t>());
        }
        // -1 is an integer but not unsigned, so it reads "invalid value: integer `-1`, expected
        // u16".
        return wrong(value.is_number_integer() ? "invalid value: " : "invalid type: ");
    case ArgumentType::Unsigned:
        if (value.is_number_unsigned()) {
            return value.get<std::uint64_t>();
        }
        return wrong(value.is_number_integer() ? "invalid value: " : "invalid type: ");
    case ArgumentType::Json:
        // A required Json argument accepts JSON null too; an optional one never gets here with
        // null.
        return std::move(value);
    }
    return wrong("invalid type: ");
}

} // namespace

// A value with no marks passes; the largest-size_t place that mark_place gives for a malformed
// mark always fails.
bool marks_are_in_range(nlohmann::json const& args, LongStringText const& long_strings)
{
    if (auto const place = mark_place(args, long_strings)) {
        return *place < long_strings.strings->size();
    }
    if (args.is_object() || args.is_array()) {
        // Iterating an object visits its members' values.
        return std::ranges::all_of(
            args, [&](nlohmann::json const& item) { return marks_are_in_range(item, long_strings); });
    }
    return true;
}

std::optional<std::string> PageArguments::optional_string(std::size_t index) const
{
    // An index past the rules throws std::out_of_range; an argument of another alternative, an
    // absent optional's monostate included, gives nothing.
    auto const& value = m_values.at(index);
    return std::holds_alternative<PageText>(value) ? std::optional(std::string(std::get<PageText>(value).view()))
                                                   : std::nullopt;
}

std::optional<std::uint16_t> PageArguments::optional_port(std::size_t index) const
{
    auto const& value = m_values.at(index);
    return std::holds_alternative<std::uint16_t>(value) ? std::optional(std::get<std::uint16_t>(value)) : std::nullopt;
}

std::optional<nlohmann::json> read_call_arguments(
    std::string_view command, std::string_view args_text, LongStringText const& long_strings)
{
    // The command name is checked before the arguments are parsed, so a bad name is refused
    // without parsing them.
    if (command.find('\0') != std::string_view::npos || !system::is_valid_utf8(command)) {
        return std::nullopt;
    }
    auto args = parse_json_text(args_text);
    // Without long strings, marks are not looked for at all.
    if (!args || (long_strings.strings && !marks_are_in_range(*args, long_strings))) {
        return std::nullopt;
    }
    return args;
}

std::string argument_error(std::string_view key, std::string_view command, std::string_view reason)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::expected<PageArguments, std::string> decode_arguments(std::string_view command, nlohmann::json args,
    std::span<ArgumentRule const> rules, ArgumentsPayload payload, LongStringText const& long_strings)
{
    std::vector<PageArguments::Value> values;
    values.reserve(rules.size());
    for (auto const& rule : rules) {
        // The check sits inside the loop, so a command with no rules accepts a bytes payload and
        // gets an empty PageArguments.
        if (payload == ArgumentsPayload::Bytes) {
            return std::unexpected(argument_error(rule.key, command,
                "command " + std::string(command) + " expected a value for key " + std::string(rule.key)
                    + " but the IPC call used a bytes payload"));
        }
        // When args is not an object (an array, a scalar or null), every key counts as missing.
        auto const found = args.is_object() ? args.find(rule.key) : args.end();
        bool const missing = found == args.end();
        // An absent optional becomes monostate, which keeps each value at its rule's index.
        if (rule.presence == Presence::Optional && (missing || found->is_null())) {
            values.emplace_back(std::monostate {});
            continue;
        }
        if (missing) {
            // For a missing "event" of event_listen the text is "invalid args `event` for command
            // `event_listen`: command event_listen missing required key event".
            return std::unexpected(argument_error(rule.key, command,
                "command " + std::string(command) + " missing required key " + std::string(rule.key)));
        }
        auto value = decode(*found, rule.type, long_strings);
        if (!value) {
            return std::unexpected(argument_error(rule.key, command, value.error()));
        }
        values.push_back(std::move(*value));
    }
    return PageArguments(std::move(values));
}

} // namespace orvix::platform
