// Where the large stage objects live.  The subdividing stages carry a megabyte of
// pixel cells each; a stage that derives from StoredInRecordBlocks takes its
// storage from the reused record blocks, so that every new artwork does not fault
// in (and have the system zero) fresh pages for it.  Deleting a stage through the
// stage interface returns the block: the destructor is virtual, so the matching
// operator delete of the stage's own class runs, with its size.
#pragma once

#include <cstddef>

#include "core/record_blocks.h"

namespace kanvo {

struct StoredInRecordBlocks {
    static void* operator new(std::size_t bytes) { return AcquireRecordBlock(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { ReleaseRecordBlock(block, bytes); }
};

}  // namespace kanvo
