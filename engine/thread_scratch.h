// Working memory of the preparations, kept by each thread.  A worker prepares its
// artwork's stages one after the other, so they can share a few blocks instead of
// each allocating (and faulting in) fresh pages.  Two artworks preparing at once
// run on two threads and so never share a block.
#pragma once

#include <cstddef>
#include <type_traits>

namespace kanvo {

// The users of the blocks; one block each, so that they can be held at once.
enum class ScratchSlot {
    kSubdivisionFront,
    kSubdivisionBack,
    kSubdivisionSide,
    kSubdivisionLabels,
    kStageWork,
    kStageTable,
    kCount
};

// A block of at least `bytes` bytes for `slot` on the calling thread, aligned for
// any scalar type.  Its contents are unspecified unless `keep` bytes of the
// previous block are to be kept when it grows.  Valid until the next call for the
// same slot on this thread.  A failed allocation raises ArrayError(kOutOfMemory).
void* ThreadScratchBlock(ScratchSlot slot, std::size_t bytes, std::size_t keep = 0);

template <typename T> T* ThreadScratchArray(ScratchSlot slot, std::size_t count, std::size_t keep = 0)
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    return static_cast<T*>(ThreadScratchBlock(slot, count * sizeof(T), keep * sizeof(T)));
}

}  // namespace kanvo
