/*
 * Keeps one block per slot in thread_local storage, so callers need no lock; a block grows but
 * never shrinks, and is freed when its thread ends.
 */
#include "engine/thread_scratch.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/result.h"

namespace kanvo {

namespace {

struct Block {
    std::unique_ptr<std::max_align_t[]> data;
    std::size_t bytes = 0;
};

}  // namespace

void* ThreadScratchBlock(ScratchSlot slot, std::size_t bytes, std::size_t keep)
{
    thread_local Block blocks[static_cast<int>(ScratchSlot::kCount)];
    Block& block = blocks[static_cast<int>(slot)];
    if (bytes > block.bytes) {
        const std::size_t grown = bytes > 2 * block.bytes ? bytes : 2 * block.bytes;
        // Rounded up to whole units for the alignment: with 16-byte units, 100 bytes take 7 units
        // and 112 is recorded as the size.
        const std::size_t units = (grown + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
        std::unique_ptr<std::max_align_t[]> data;
        try {
            data = std::make_unique_for_overwrite<std::max_align_t[]>(units);
        } catch (const std::bad_alloc&) {
            throw ArrayError(kOutOfMemory);
        }
        // Must come before the assignment below, which frees the old block.
        if (keep != 0 && block.data) {
            std::memcpy(data.get(), block.data.get(), keep < block.bytes ? keep : block.bytes);
        }
        block.data = std::move(data);
        block.bytes = units * sizeof(std::max_align_t);
    }
    return block.data.get();
}

}  // namespace kanvo
