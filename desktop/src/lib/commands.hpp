#pragma once

// The functions behind the backup and information commands, and their
// handlers for the command table. The handlers run on the main thread,
// through the dispatcher, and keep no state of their own; backup file work
// runs on the one BackupWorker, in the order the pages asked for it, and
// answers from there.

#include "core/src/backup/backup_entry.hpp"
#include "core/src/system/serial_worker.hpp"
#include "desktop/src/lib/command_arguments.hpp"
#include "desktop/src/lib/command_table.hpp"
#include "desktop/src/lib/shell_state.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <tuple>

namespace orvix::desktop {

// What the page is running in: the reply of desktop_info.
struct DesktopInfo {
    std::uint32_t contract = 0;
    std::string version;
    std::string os;
    std::string channel;
    std::string origin;
    std::string mcp_bridge_protocol;
    std::uint16_t mcp_default_port = 0;
};

// The members in their declared order.
nlohmann::ordered_json to_json(DesktopInfo const& info);

DesktopInfo desktop_info(ShellState const& state);

// The members in their declared order: name, size, modified_ms.
nlohmann::ordered_json to_json(backup::BackupEntry const& entry);

// The backup folder, "Orvix Backups" in the user's Documents folder, else in
// the home folder, else "no documents folder: unknown path"; found afresh on
// every call, neither created nor checked. Safe on any thread.
std::expected<std::filesystem::path, std::string> backup_dir();

// The thread of the backup commands' file work, managed by the application:
// a write of the largest backup takes a second or more with its flushes to
// disk, which must not hold the windows still.
class BackupWorker final : public system::SerialWorker {
public:
    BackupWorker()
        : SerialWorker("orvix-backups")
    {
    }
};

// The version of the page API that the page bridge script gives the app and
// desktop_info reports; the script and the TypeScript declarations say the
// same, which the command table's tests hold them to.
inline constexpr std::uint32_t kPageApiContract = 1;

struct BackupReadArguments {
    std::string name;
    static constexpr std::tuple kFields { field("name", &BackupReadArguments::name) };
};

struct BackupWriteArguments {
    std::string name;
    // Kept where it arrived: a backup may be hundreds of mebibytes.
    platform::PageText contents;
    static constexpr std::tuple kFields {
        field("name", &BackupWriteArguments::name),
        field("contents", &BackupWriteArguments::contents),
    };
};

// desktop_info: answers at once; never fails.
void desktop_info_command(CommandContext const& context, NoArguments args, platform::PageResponder responder);

// The backup commands: each answers from the backup worker.
void backup_directory_command(CommandContext const& context, NoArguments args, platform::PageResponder responder);
void backup_list_command(CommandContext const& context, NoArguments args, platform::PageResponder responder);
void backup_read_command(CommandContext const& context, BackupReadArguments args, platform::PageResponder responder);
void backup_write_command(CommandContext const& context, BackupWriteArguments args, platform::PageResponder responder);

} // namespace orvix::desktop
