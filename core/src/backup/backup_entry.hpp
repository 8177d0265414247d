#pragma once

// One backup file as listed to the page. A plain record.

#include <cstdint>
#include <string>

namespace orvix::backup {

struct BackupEntry {
    // The file's name in the backup folder; always a valid backup name.
    std::string name;
    // The file's length in bytes.
    std::uint64_t size = 0;
    // Last modification in whole milliseconds since the Unix epoch; 0 when
    // unknown or before the epoch.
    std::uint64_t modified_ms = 0;

    bool operator==(BackupEntry const&) const = default;
};

} // namespace orvix::backup
