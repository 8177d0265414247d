/*
 * Reads and writes one whole JSON document per file. Reading gives nullopt when the file cannot be
 * opened or does not parse. Writing goes through a temporary file beside the target, which is then
 * renamed over it.
 */
#include "desktop/platform/json_file.hpp"

#include <filesystem>
#include <fstream>

namespace orvix::platform {

std::optional<nlohmann::json> read_json_file(std::string const& path)
{
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    // Parsing with exceptions off: bad JSON gives a discarded value instead of throwing, which the
    // next check turns into nullopt.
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
    std::filesystem::create_directories(target.parent_path(), error);
    // The temporary sits in the target's own folder, so the rename stays on one file system and
    // swaps the whole file in one step.
    auto const temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << json.dump();
        file.flush();
        if (!file) {
            std::filesystem::remove(temporary, error);
            return std::unexpected("could not write " + temporary);
        }
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return std::unexpected("could not replace " + path + ": " + error.message());
    }
    return {};
}

} // namespace orvix::platform
