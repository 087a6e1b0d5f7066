// Storage for large record arrays that outlives them: a block freed by one
// artwork's stages is handed to the next artwork's stages instead of going back to
// the system, so a new artwork neither waits for fresh zeroed pages nor faults them
// in.  Blocks of 64 KiB and more come in powers of two; at most kRecordBlockCache
// bytes are kept, the rest is freed.  Safe to use from any thread.
#pragma once

#include <cstddef>
#include <new>

namespace kanvo {

inline constexpr std::size_t kRecordBlockMinimum = std::size_t{64} << 10;
inline constexpr std::size_t kRecordBlockCache = std::size_t{32} << 20;

// A block of at least `bytes` bytes, aligned for any scalar type; std::bad_alloc
// when there is no memory.  Release it with ReleaseRecordBlock and the same size.
void* AcquireRecordBlock(std::size_t bytes);
void ReleaseRecordBlock(void* block, std::size_t bytes) noexcept;

// The bytes held for reuse at this moment (for tests and figures).
std::size_t CachedRecordBytes() noexcept;

// An allocator over those blocks, for the record containers.
template <typename T> struct RecordAllocator {
    using value_type = T;
    RecordAllocator() noexcept = default;
    template <typename U>
    RecordAllocator(const RecordAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators are

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(AcquireRecordBlock(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { ReleaseRecordBlock(p, n * sizeof(T)); }

    template <typename U> friend bool operator==(const RecordAllocator&, const RecordAllocator<U>&) noexcept
    {
        return true;
    }
};

}  // namespace kanvo
