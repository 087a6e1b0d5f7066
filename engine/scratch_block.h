// A block of working memory that grows on demand and keeps its storage for the
// next use.  Its storage comes from the reused record blocks, so that the blocks
// of one artwork's preparation go on to serve the next artwork's.
#pragma once

#include <cstddef>
#include <type_traits>

namespace kanvo {

class ScratchBlock {
public:
    ScratchBlock() = default;
    ~ScratchBlock();
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;

    // At least `bytes` bytes, aligned for any scalar type.  The contents are
    // unspecified unless `keep` bytes of the previous storage are to be kept when
    // it grows.  Valid until the next call.  A failed allocation raises
    // ArrayError(kOutOfMemory).
    void* Reserve(std::size_t bytes, std::size_t keep = 0);

    template <typename T> T* Array(std::size_t count, std::size_t keep = 0)
    {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        return static_cast<T*>(Reserve(count * sizeof(T), keep * sizeof(T)));
    }

private:
    void* data = nullptr;
    std::size_t bytes = 0;
};

}  // namespace kanvo
