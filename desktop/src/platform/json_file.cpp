/*
 * Reads a whole file into a JSON value and writes compact JSON text over a file through
 * system::replace_file. A missing, unreadable or unparsable file becomes an empty optional, and a
 * failed write becomes an error message.
 */
#include "desktop/src/platform/json_file.hpp"

#include "core/src/system/os_error.hpp"
#include "core/src/system/replace_file.hpp"

#include <filesystem>
#include <fstream>

namespace orvix::platform {

std::optional<nlohmann::json> read_json_file(std::string const& path)
{
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    // With exceptions off, a syntax error yields a discarded value instead of throwing, and that
    // value becomes nullopt.
    auto json = nlohmann::json::parse(file, nullptr, false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    return json;
}

std::expected<void, std::string> write_json_file(std::string const& path, nlohmann::json const& json)
{
    std::filesystem::path const target(path);
    std::error_code error;
    // A failure here is not reported by itself: a folder that is still missing makes replace_file
    // fail.
    std::filesystem::create_directories(target.parent_path(), error);
    if (auto const replaced = system::replace_file(target, json.dump()); !replaced) {
        return std::unexpected("could not write " + path + ": " + system::os_error_text(replaced.error().error_number));
    }
    return {};
}

} // namespace orvix::platform
