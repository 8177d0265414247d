/*
 * Keeps each origin's allow-or-block answer about notifications. The constructor loads a JSON
 * object whose "notifications" member maps origins to "allow" or "block". Lookups and listings
 * read only the in-memory map. Each remembered answer rewrites the whole file, and an empty path
 * keeps answers in memory only.
 */
#include "desktop/platform/permission_store.hpp"

#include "desktop/platform/json_file.hpp"

#include <nlohmann/json.hpp>

namespace orvix::platform {
namespace {

constexpr char const* kNotifications = "notifications";

// Anything but these two strings, non-strings included, gives nothing, so such entries are skipped
// on load.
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
    // A missing, unreadable or misshaped file leaves the store empty instead of failing.
    auto const json = m_path.empty() ? std::nullopt : read_json_file(m_path);
    if (!json || !json->is_object() || !json->contains(kNotifications) || !(*json)[kNotifications].is_object()) {
        return;
    }
    for (auto const& [origin, value] : (*json)[kNotifications].items()) {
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
    // The map changes before the write, so a failed write still keeps the answer for this run
    // while the error is returned.
    m_notifications[origin] = answer;
    if (m_path.empty()) {
        return {};
    }
    nlohmann::json answers = nlohmann::json::object();
    for (auto const& [kept_origin, kept] : m_notifications) {
        answers[kept_origin] = kept == PermissionAnswer::Allow ? "allow" : "block";
    }
    // The file is replaced by an object holding only the notifications member.
    return write_json_file(m_path, nlohmann::json { { kNotifications, answers } });
}

} // namespace orvix::platform
