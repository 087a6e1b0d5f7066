/*
 * Hands out raw memory for records and keeps freed large blocks for reuse. Requests below the
 * minimum go straight to the heap; larger ones are rounded up to a power of two and served from
 * that size's free list when it has a block. Releasing puts a block back on its list until the
 * cache limit is reached.
 */
#include "core/record_blocks.h"

#include <array>
#include <bit>
#include <mutex>

namespace kanvo {

namespace {

constexpr int kClasses = 48;  // block sizes 2^16 to 2^63

// Freed blocks of each size class, linked through their first bytes.
struct Cache {
    // Guards both the list heads and the byte total, which must change together.
    std::mutex mutex;
    std::array<void*, kClasses> head{};
    std::size_t bytes = 0;
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

// The class of a large block and its size: the power of two that holds `bytes`.
int ClassOf(std::size_t bytes) { return std::bit_width(bytes - 1) - 16; }

}  // namespace

void* AcquireRecordBlock(std::size_t bytes)
{
    if (bytes < kRecordBlockMinimum) {
        return ::operator new(bytes);
    }
    if (bytes > (std::size_t{1} << 62)) {
        throw std::bad_alloc();
    }
    // 65536 bytes give class 0 (2^16), while 65537 give class 1 (2^17).
    const int c = ClassOf(bytes);
    {
        Cache& cache = TheCache();
        const std::lock_guard<std::mutex> lock(cache.mutex);
        if (void* block = cache.head[static_cast<std::size_t>(c)]) {
            cache.head[static_cast<std::size_t>(c)] = *static_cast<void**>(block);
            cache.bytes -= std::size_t{1} << (c + 16);
            return block;
        }
    }
    return ::operator new (std::size_t{1} << (c + 16));
}

void ReleaseRecordBlock(void* block, std::size_t bytes) noexcept
{
    if (block == nullptr) {
        return;
    }
    if (bytes < kRecordBlockMinimum) {
        ::operator delete(block);
        return;
    }
    // The caller must pass the size it acquired with, since the class is worked out again from it.
    const int c = ClassOf(bytes);
    const std::size_t size = std::size_t{1} << (c + 16);
    {
        Cache& cache = TheCache();
        const std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.bytes + size <= kRecordBlockCache) {
            *static_cast<void**>(block) = cache.head[static_cast<std::size_t>(c)];
            cache.head[static_cast<std::size_t>(c)] = block;
            cache.bytes += size;
            return;
        }
    }
    ::operator delete(block);
}

std::size_t CachedRecordBytes() noexcept
{
    Cache& cache = TheCache();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.bytes;
}

}  // namespace kanvo
