#include "core/src/system/replace_file.hpp"

#include "core/src/system/random_key.hpp"
#include "core/src/system/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace orvix::system {
namespace {

int write_all(int file, std::string_view bytes)
{
    // One write call moves at most about 2 GiB on Linux; loop for short writes and signals.
    while (!bytes.empty()) {
        auto const written = ::write(file, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

std::unexpected<ReplaceError> failed(ReplaceStage stage, int error_number)
{
    return std::unexpected(ReplaceError { stage, error_number });
}

} // namespace

std::expected<void, ReplaceError> replace_file(int directory, std::string_view name, std::string_view contents)
{
    // A temporary file of its own: a name no one else uses, made by this
    // call (O_EXCL), so that nothing planted or left there is written through.
    auto const key = random_key();
    if (!key) {
        return failed(ReplaceStage::Write, EAGAIN);
    }
    std::string temporary;
    temporary.append(".").append(name).append(".").append(key->substr(0, 12)).append(".tmp");
    UniqueFd file(::openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.valid()) {
        return failed(ReplaceStage::Write, errno);
    }
    auto const discard = [&](ReplaceStage stage, int error_number) {
        ::unlinkat(directory, temporary.c_str(), 0);
        return failed(stage, error_number);
    };

    // All bytes, flushed to the device before the rename can expose them.
    if (int const write_error = write_all(file.get(), contents); write_error != 0) {
        return discard(ReplaceStage::Write, write_error);
    }
    if (::fdatasync(file.get()) != 0 || file.close() != 0) {
        return discard(ReplaceStage::Write, errno);
    }

    // The file replaced in one step; then the folder flushed, so that after
    // a power cut the name can neither be lost nor point at the old file.
    std::string const final_name(name);
    if (::renameat(directory, temporary.c_str(), directory, final_name.c_str()) != 0) {
        return discard(ReplaceStage::Finish, errno);
    }
    if (::fsync(directory) != 0) {
        return failed(ReplaceStage::Finish, errno);
    }
    return {};
}

std::expected<void, ReplaceError> replace_file(std::filesystem::path const& path, std::string_view contents)
{
    UniqueFd const directory(
        ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
        return failed(ReplaceStage::Write, errno);
    }
    return replace_file(directory.get(), path.filename().string(), contents);
}

} // namespace orvix::system
