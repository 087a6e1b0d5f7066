/*
 * Keeps the display query in one atomic pointer, so installing and asking need no lock.
 */
#include "os/display_info.h"

#include <atomic>

namespace kanvo {

namespace {

std::atomic<DisplaySizeQuery> installedQuery{nullptr};

}  // namespace

void SetDisplaySizeQuery(DisplaySizeQuery query) noexcept { installedQuery.store(query, std::memory_order_release); }

DisplaySize PrimaryDisplaySize() noexcept
{
    // Loaded once, so a query removed after the null check cannot turn the call into a null call.
    const DisplaySizeQuery query = installedQuery.load(std::memory_order_acquire);
    DisplaySize size;
    if (query != nullptr && query(&size) && size.width > 0 && size.height > 0) {
        return size;
    }
    return kHeadlessDisplaySize;
}

}  // namespace kanvo
