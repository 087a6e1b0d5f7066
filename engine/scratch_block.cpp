/*
 * Serves every request from one record block, replaced only when it is too small; the larger block
 * is acquired before the old one is released, so a failed growth loses nothing.
 */
#include "engine/scratch_block.h"

#include <cstring>
#include <new>

#include "core/record_blocks.h"
#include "core/result.h"

namespace kanvo {

ScratchBlock::~ScratchBlock() { ReleaseRecordBlock(data, bytes); }

void* ScratchBlock::Reserve(std::size_t wanted, std::size_t keep)
{
    if (wanted > bytes) {
        // Holding 100 bytes, a request for 120 takes 200 and one for 300 takes 300.
        const std::size_t grown = wanted > 2 * bytes ? wanted : 2 * bytes;
        void* fresh = nullptr;
        try {
            fresh = AcquireRecordBlock(grown);
        } catch (const std::bad_alloc&) {
            throw ArrayError(kOutOfMemory);
        }
        if (keep != 0 && data != nullptr) {
            std::memcpy(fresh, data, keep < bytes ? keep : bytes);
        }
        ReleaseRecordBlock(data, bytes);
        data = fresh;
        bytes = grown;
    }
    return data;
}

}  // namespace kanvo
