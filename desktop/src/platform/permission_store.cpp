#include "desktop/src/platform/permission_store.hpp"

#include "core/src/system/unique_fd.hpp"
#include "desktop/src/platform/json_file.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <system_error>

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

// The answers the file holds; none when it is missing or damaged.
std::map<std::string, PermissionAnswer> read_answers(std::string const& path)
{
    std::map<std::string, PermissionAnswer> answers;
    auto const json = path.empty() ? std::nullopt : read_json_file(path);
    if (!json || !json->is_object() || !json->contains(kNotifications) || !(*json)[kNotifications].is_object()) {
        return answers;
    }
    for (auto const& [origin, value] : (*json)[kNotifications].items()) {
        if (auto const answer = answer_named(value)) {
            answers[origin] = *answer;
        }
    }
    return answers;
}

// An exclusive lock on a file beside the answers', held while it lives:
// shells that share the answers change them one at a time. Without a lock
// file (a folder that cannot be written), the write goes on unlocked.
class AnswersLock {
public:
    explicit AnswersLock(std::string const& path)
        : m_file(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        while (m_file.valid() && ::flock(m_file.get(), LOCK_EX) != 0 && errno == EINTR) { }
    }

private:
    // Closing the file releases the lock.
    system::UniqueFd m_file;
};

} // namespace

PermissionStore::PermissionStore(std::string path)
    : m_path(std::move(path))
    , m_notifications(read_answers(m_path))
{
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
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ignored);
    AnswersLock const lock(m_path);
    // The file's answers win where another shell gave one; this shell's
    // stand where the file has none (a write of this run failed).
    auto answers = read_answers(m_path);
    for (auto const& [kept_origin, kept] : m_notifications) {
        answers.try_emplace(kept_origin, kept);
    }
    answers[origin] = answer;
    m_notifications = answers;
    nlohmann::json file_answers = nlohmann::json::object();
    for (auto const& [kept_origin, kept] : answers) {
        file_answers[kept_origin] = kept == PermissionAnswer::Allow ? "allow" : "block";
    }
    return write_json_file(m_path, nlohmann::json { { kNotifications, file_answers } });
}

} // namespace orvix::platform
