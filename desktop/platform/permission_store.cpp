#include "desktop/platform/permission_store.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace orvix::platform {
namespace {

constexpr char const* kNotifications = "notifications";

std::optional<PermissionAnswer> answer_named(nlohmann::json const& value)
{
    if (value == "allow") {
        return PermissionAnswer::Allow;
    }
    if (value == "block") {
        return PermissionAnswer::Block;
    }
    return std::nullopt;
}

} // namespace

PermissionStore::PermissionStore(std::string path)
    : m_path(std::move(path))
{
    if (m_path.empty()) {
        return;
    }
    std::ifstream file(m_path);
    if (!file) {
        return;
    }
    auto const json = nlohmann::json::parse(file, nullptr, false);
    if (!json.is_object() || !json.contains(kNotifications) || !json[kNotifications].is_object()) {
        return;
    }
    for (auto const& [origin, value] : json[kNotifications].items()) {
        if (auto const answer = answer_named(value)) {
            m_notifications[origin] = *answer;
        }
    }
}

std::optional<PermissionAnswer> PermissionStore::notifications(std::string const& origin) const
{
    auto const found = m_notifications.find(origin);
    return found == m_notifications.end() ? std::nullopt : std::optional(found->second);
}

std::vector<std::string> PermissionStore::notification_origins(PermissionAnswer answer) const
{
    std::vector<std::string> origins;
    for (auto const& [origin, kept] : m_notifications) {
        if (kept == answer) {
            origins.push_back(origin);
        }
    }
    return origins;
}

std::expected<void, std::string> PermissionStore::remember_notifications(
    std::string const& origin, PermissionAnswer answer)
{
    m_notifications[origin] = answer;
    if (m_path.empty()) {
        return {};
    }
    nlohmann::json answers = nlohmann::json::object();
    for (auto const& [kept_origin, kept] : m_notifications) {
        answers[kept_origin] = kept == PermissionAnswer::Allow ? "allow" : "block";
    }
    std::filesystem::path const path(m_path);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    auto const temporary = path.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << nlohmann::json { { kNotifications, answers } }.dump();
        file.flush();
        if (!file) {
            std::filesystem::remove(temporary, error);
            return std::unexpected("could not write " + temporary);
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return std::unexpected("could not replace " + m_path + ": " + error.message());
    }
    return {};
}

} // namespace orvix::platform
