#include "desktop/src/platform/json_text.hpp"

#include "core/src/system/json_depth.hpp"

#include <cstdint>
#include <simdjson.h>
#include <string>

namespace orvix::platform {
namespace {

// Most texts are small: their parser, with its buffers, is kept for the
// thread's next text. A large text gets a parser of its own, so that its
// buffers go with it.
constexpr std::size_t kKeptCapacity = std::size_t { 64 } << 10U;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): one parser per thread, reused on purpose.
thread_local simdjson::dom::parser t_small_texts(kKeptCapacity);

// Pages and MCP clients are held to one nesting bound.
static_assert(simdjson::DEFAULT_MAX_DEPTH == orvix::system::kMaxJsonDepth);

// simdjson bounds the nesting, so the recursion here is bounded too.
template <typename T> nlohmann::json scalar(simdjson::dom::element const& element)
{
    T value {};
    if (element.get(value) != simdjson::SUCCESS) {
        return nullptr;
    }
    return value;
}

nlohmann::json convert(simdjson::dom::element const& element)
{
    // The type was asked first, so each get below succeeds.
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::ARRAY: {
        simdjson::dom::array items;
        auto array = nlohmann::json::array();
        if (element.get(items) == simdjson::SUCCESS) {
            for (auto const item : items) {
                array.push_back(convert(item));
            }
        }
        return array;
    }
    case Type::OBJECT: {
        simdjson::dom::object fields;
        auto object = nlohmann::json::object();
        if (element.get(fields) == simdjson::SUCCESS) {
            for (auto const field : fields) {
                // A repeated key keeps its last value, as nlohmann's parser does.
                object[std::string(field.key)] = convert(field.value);
            }
        }
        return object;
    }
    case Type::STRING:
        return scalar<std::string_view>(element);
    case Type::INT64: {
        // Whole numbers from zero up are unsigned, as nlohmann's parser makes them.
        auto number = scalar<std::int64_t>(element);
        if (number.is_number_integer() && number.get<std::int64_t>() >= 0) {
            return static_cast<std::uint64_t>(number.get<std::int64_t>());
        }
        return number;
    }
    case Type::UINT64:
        return scalar<std::uint64_t>(element);
    case Type::DOUBLE:
        return scalar<double>(element);
    case Type::BOOL:
        return scalar<bool>(element);
    case Type::NULL_VALUE:
        return nullptr;
    }
    return nullptr;
}

} // namespace

std::optional<nlohmann::json> parse_json_text(std::string_view text)
{
    simdjson::dom::parser large_text;
    auto& parser = text.size() <= kKeptCapacity ? t_small_texts : large_text;
    simdjson::padded_string const padded(text);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return convert(root);
}

} // namespace orvix::platform
