/*
 * Moves every descriptor out of a received GUnixFDList into owning UniqueFd handles, leaving the
 * list with none.
 */
#include "desktop/src/platform/g_ref_ptr.hpp"
#include "desktop/src/platform/message_files.hpp"

#include <span>

namespace orvix::platform {

std::vector<system::UniqueFd> take_files(GUnixFDList* list)
{
    std::vector<system::UniqueFd> files;
    if (list == nullptr) {
        return files;
    }
    gint count = 0;
    // The stolen array is g_malloc'd and freed by GMallocPtr; the descriptors in it now belong to
    // the vector alone.
    GMallocPtr<int> const taken(g_unix_fd_list_steal_fds(list, &count));
    for (int const file : std::span(taken.get(), static_cast<std::size_t>(count))) {
        files.emplace_back(file);
    }
    return files;
}

} // namespace orvix::platform
