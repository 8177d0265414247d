#pragma once

// The user's answers to the pages' permission prompts, by the origin that
// asked, kept in one JSON file so that an answer lasts across runs:
//   {"notifications": {"https://app.orvix.example": "allow"}}
// Used on the main thread only.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvix::platform {

enum class PermissionAnswer {
    Allow,
    Block,
};

class PermissionStore {
public:
    // Reads the file; a missing or damaged file, or a damaged entry, counts
    // as no answer. An empty path keeps the answers in memory only.
    explicit PermissionStore(std::string path);

    std::optional<PermissionAnswer> notifications(std::string const& origin) const;

    // The origins with the answer, for the web context at start-up.
    std::vector<std::string> notification_origins(PermissionAnswer answer) const;

    // Keeps the answer and writes the file. Shells of other channels may
    // share the file and answer meanwhile: under a lock on the file, its
    // answers are read again, this one is put in, and the file is replaced,
    // so that no shell's answer is lost. The answer holds for this run even
    // when the write fails.
    std::expected<void, std::string> remember_notifications(std::string const& origin, PermissionAnswer answer);

private:
    std::string m_path;
    std::map<std::string, PermissionAnswer> m_notifications;
};

} // namespace orvix::platform
