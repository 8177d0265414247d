/*
 * Makes a page call's answer ready to send: a rejection passes through as its text, and a success
 * has each long string moved out of its JSON into a sealed memory file, with {mark: index} left in
 * its place. take_long_strings walks the JSON depth-first, so indexes follow document order, and
 * is_long_string decides by UTF-16 length. When the file cannot be written or sealed, the reply
 * becomes a refusal.
 */
#include "desktop/src/platform/prepared_reply.hpp"

#include "desktop/src/platform/page_channel_messages.hpp"

#include <glib.h>
#include <vector>

namespace orvix::platform {
namespace {

// Moves the long strings of value into long_strings, leaving marks in their places.
void take_long_strings(nlohmann::ordered_json& value, std::string const& mark, std::vector<std::string>& long_strings)
{
    if (value.is_string()) {
        if (auto& text = value.get_ref<std::string&>(); is_long_string(text)) {
            long_strings.push_back(std::move(text));
            // The index is the string's position in long_strings; the third long string found
            // becomes {mark: 2}.
            value = nlohmann::ordered_json::object({ { mark, long_strings.size() - 1 } });
        }
        return;
    }
    if (value.is_object() || value.is_array()) {
        // Iterating an object visits its values, so only values are replaced and keys stay as they
        // are.
        for (auto& item : value) {
            take_long_strings(item, mark, long_strings);
        }
    }
}

} // namespace

bool is_long_string(std::string const& text)
{
    // No character takes more than four bytes, nor more than two code units.
    if (text.size() < page_channel_messages::kLongStringLength) {
        return false;
    }
    // A UTF-16 unit never takes more than four bytes, so 4 × kLongStringLength bytes always hold
    // enough units; between the two bounds the units must be counted.
    if (text.size() >= 4 * page_channel_messages::kLongStringLength) {
        return true;
    }
    std::size_t units = 0;
    for (auto const byte : text) {
        auto const lead = static_cast<unsigned char>(byte);
        // Continuation bytes add nothing; a four-byte lead is a surrogate pair.
        if ((lead & 0xC0U) != 0x80U) {
            // For example, "é" (two bytes) counts 1, while a four-byte character counts 2.
            units += lead >= 0xF0U ? 2 : 1;
        }
    }
    return units >= page_channel_messages::kLongStringLength;
}

PreparedReply prepare_reply(std::string const& mark, PageReply answer)
{
    if (!answer) {
        return { false, std::move(answer.error()), std::nullopt };
    }
    std::vector<std::string> long_strings;
    take_long_strings(*answer, mark, long_strings);
    // Output is compact (-1, no indentation), and invalid UTF-8 is replaced rather than thrown on.
    auto text = answer->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (long_strings.empty()) {
        return { true, std::move(text), std::nullopt };
    }
    auto writer = LongStringsWriter::create();
    for (auto const& string : long_strings) {
        // After the first failure no more strings are appended, and the error takes the writer's
        // place through to the seal.
        if (!writer) {
            break;
        }
        if (auto appended = writer->append(string); !appended) {
            writer = std::unexpected(appended.error());
        }
    }
    auto sealed = writer ? std::move(*writer).seal() : std::unexpected(writer.error());
    if (!sealed) {
        g_warning("a reply's long strings found no memory file to travel in");
        // The refusal text replaces the reply, and the strings already taken are dropped.
        return { false, page_channel_messages::kRefused, std::nullopt };
    }
    return { true, std::move(text), std::move(*sealed) };
}

} // namespace orvix::platform
