/*
 * Implements desktop_info and the four backup page commands. desktop_info answers at once from
 * ShellState. The backup commands hand their work to the application's BackupWorker through
 * on_backup_worker, which resolves the backup folder on the worker and answers the page from
 * there. The to_json overloads shape the replies as ordered JSON objects with a fixed member
 * order.
 */
#include "desktop/src/lib/commands.hpp"

#include "core/src/backup/backup.hpp"
#include "core/src/build_config.hpp"
#include "core/src/mcp/host/bridge_status.hpp"
#include "core/src/navigation/channel.hpp"
#include "core/src/system/utf8.hpp"
#include "desktop/src/platform/user_folders.hpp"

#include <functional>

namespace orvix::desktop {
namespace {

// Appended to the documents or home folder to form the backup folder.
constexpr std::string_view kBackupFolderName = "Orvix Backups";

} // namespace

// The members appear in this order because ordered_json keeps insertion order.
nlohmann::ordered_json to_json(DesktopInfo const& info)
{
    nlohmann::ordered_json json;
    json["contract"] = info.contract;
    json["version"] = info.version;
    json["os"] = info.os;
    json["channel"] = info.channel;
    json["origin"] = info.origin;
    json["mcp_bridge_protocol"] = info.mcp_bridge_protocol;
    json["mcp_default_port"] = info.mcp_default_port;
    return json;
}

DesktopInfo desktop_info(ShellState const& state)
{
    return DesktopInfo {
        .contract = kPageApiContract,
        .version = std::string(build::kVersion),
        .os = std::string(build::kOsName),
        .channel = std::string(navigation::lower_case_name(state.target.channel)),
        .origin = state.target.display_origin(),
        .mcp_bridge_protocol = std::string(mcp::host::kBridgeProtocol),
        .mcp_default_port = mcp::host::kDefaultBridgePort,
    };
}

void desktop_info_command(CommandContext const& context, NoArguments /*args*/, platform::PageResponder responder)
{
    responder.respond(to_json(desktop_info(context.app.state<ShellState>())));
}

nlohmann::ordered_json to_json(backup::BackupEntry const& entry)
{
    nlohmann::ordered_json json;
    json["name"] = entry.name;
    json["size"] = entry.size;
    json["modified_ms"] = entry.modified_ms;
    return json;
}

// Tries the documents folder first, then the home folder, appending kBackupFolderName to whichever
// is found first.
std::expected<std::filesystem::path, std::string> backup_dir()
{
    if (auto const documents = platform::user_folder(platform::UserFolder::Documents)) {
        return std::filesystem::path(*documents) / kBackupFolderName;
    }
    if (auto const home = platform::home_folder()) {
        return std::filesystem::path(*home) / kBackupFolderName;
    }
    // Neither folder is known, so this is an error rather than a fallback path.
    return std::unexpected("no documents folder: unknown path");
}

namespace {

using BackupWork = std::move_only_function<platform::PageReply(std::filesystem::path const& folder)>;

// Finds the backup folder and runs the work with it on the backup worker,
// answering the page from there; no folder, no work.
void on_backup_worker(CommandContext const& context, BackupWork work, platform::PageResponder responder)
{
    // The work and the responder are moved into the posted task, so the handler returns at once
    // and the page is answered later from the worker. The folder is looked up there, on every
    // call.
    context.app.state<BackupWorker>().post([work = std::move(work), responder = std::move(responder)]() mutable {
        auto const folder = backup_dir();
        // A failed folder lookup skips the work and answers with the lookup's error.
        responder.respond(folder ? work(*folder) : std::unexpected(folder.error()));
    });
}

} // namespace

void backup_directory_command(CommandContext const& context, NoArguments /*args*/, platform::PageResponder responder)
{
    on_backup_worker(
        context,
        [](std::filesystem::path const& folder) -> platform::PageReply {
            // The folder's native path, converted to valid UTF-8 so it can be stored as a JSON
            // string.
            return nlohmann::ordered_json(system::to_valid_utf8(folder.native()));
        },
        std::move(responder));
}

void backup_list_command(CommandContext const& context, NoArguments /*args*/, platform::PageResponder responder)
{
    on_backup_worker(
        context,
        [](std::filesystem::path const& folder) -> platform::PageReply {
            auto const entries = backup::list_backups(folder);
            // A listing error passes through as the reply's error. Otherwise each entry becomes a
            // name, size and modified_ms object, and no entries give an empty array.
            if (!entries) {
                return std::unexpected(entries.error());
            }
            auto list = nlohmann::ordered_json::array();
            for (auto const& entry : *entries) {
                list.push_back(to_json(entry));
            }
            return list;
        },
        std::move(responder));
}

void backup_read_command(CommandContext const& context, BackupReadArguments args, platform::PageResponder responder)
{
    on_backup_worker(
        context,
        [name = std::move(args.name)](std::filesystem::path const& folder) -> platform::PageReply {
            auto text = backup::read_backup(folder, name);
            if (!text) {
                return std::unexpected(text.error());
            }
            return nlohmann::ordered_json(std::move(*text));
        },
        std::move(responder));
}

void backup_write_command(CommandContext const& context, BackupWriteArguments args, platform::PageResponder responder)
{
    on_backup_worker(
        context,
        [name = std::move(args.name), contents = std::move(args.contents)](
            std::filesystem::path const& folder) -> platform::PageReply {
            // The contents are captured into the task, so the view stays valid while the write
            // runs. The reply is the written entry's JSON.
            auto const entry = backup::write_backup(folder, name, contents.view());
            if (!entry) {
                return std::unexpected(entry.error());
            }
            return to_json(*entry);
        },
        std::move(responder));
}

} // namespace orvix::desktop
