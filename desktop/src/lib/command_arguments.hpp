#pragma once

// A command's arguments as a record of its own: each command declares a
// struct whose kFields name the page's key for each member. From that one
// declaration come the decoding rules the command table hands the platform
// (each member's C++ type gives the argument's JSON type and whether it is
// required) and the record the handler receives, filled from the decoded
// arguments. A member and its rule cannot disagree, and a handler never reads
// an argument by position.
//
// Threads: all of this is compile-time or pure; safe anywhere.

#include "desktop/src/platform/page_arguments.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace orvix::desktop {

// One argument: the page's key and the record's member it fills.
template <typename Record, typename Member> struct Field {
    std::string_view key;
    Member Record::* member;
};

template <typename Record, typename Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::* member)
{
    return { key, member };
}

// The record of a command without arguments.
struct NoArguments {
    static constexpr std::tuple<> kFields {};
};

// How a member of each type is declared to the decoder (its JSON type and
// whether the key is required) and taken from the decoded arguments.
template <typename Member> struct ArgumentOf;

template <platform::ArgumentType Type, platform::Presence Presence> struct Declared {
    static constexpr platform::ArgumentType kType = Type;
    static constexpr platform::Presence kPresence = Presence;
};

template <> struct ArgumentOf<std::string> : Declared<platform::ArgumentType::String, platform::Presence::Required> {
    static std::string take(platform::PageArguments& args, std::size_t index) { return args.take_string(index); }
};
// A string that may be long, kept where it arrived.
template <>
struct ArgumentOf<platform::PageText> : Declared<platform::ArgumentType::String, platform::Presence::Required> {
    static platform::PageText take(platform::PageArguments& args, std::size_t index) { return args.take_text(index); }
};
template <>
struct ArgumentOf<std::optional<std::string>> : Declared<platform::ArgumentType::String, platform::Presence::Optional> {
    static std::optional<std::string> take(platform::PageArguments& args, std::size_t index)
    {
        return args.optional_string(index);
    }
};
template <> struct ArgumentOf<std::uint16_t> : Declared<platform::ArgumentType::Port, platform::Presence::Required> {
    static std::uint16_t take(platform::PageArguments& args, std::size_t index) { return args.port(index); }
};
template <>
struct ArgumentOf<std::optional<std::uint16_t>> : Declared<platform::ArgumentType::Port, platform::Presence::Optional> {
    static std::optional<std::uint16_t> take(platform::PageArguments& args, std::size_t index)
    {
        return args.optional_port(index);
    }
};
// Any JSON value, null included.
template <> struct ArgumentOf<nlohmann::json> : Declared<platform::ArgumentType::Json, platform::Presence::Required> {
    static nlohmann::json take(platform::PageArguments& args, std::size_t index) { return args.take_json(index); }
};

// The decoding rules of Record's arguments, in the order of its fields.
template <typename Record>
inline constexpr auto kArgumentRules = std::apply(
    [](auto const&... fields) {
        return std::array<platform::ArgumentRule, sizeof...(fields)> { platform::ArgumentRule {
            fields.key,
            ArgumentOf<std::remove_cvref_t<decltype(std::declval<Record>().*(fields.member))>>::kType,
            ArgumentOf<std::remove_cvref_t<decltype(std::declval<Record>().*(fields.member))>>::kPresence,
        }... };
    },
    Record::kFields);

// The record filled from arguments decoded by kArgumentRules<Record>.
template <typename Record> Record take_record(platform::PageArguments& args)
{
    Record record {};
    [&]<std::size_t... Index>(std::index_sequence<Index...>) {
        (..., [&] {
            auto const& field = std::get<Index>(Record::kFields);
            using Member = std::remove_cvref_t<decltype(record.*(field.member))>;
            record.*(field.member) = ArgumentOf<Member>::take(args, Index);
        }());
    }(std::make_index_sequence<std::tuple_size_v<decltype(Record::kFields)>> {});
    return record;
}

} // namespace orvix::desktop
