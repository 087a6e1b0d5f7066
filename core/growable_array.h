// The record container of the stages: append at the end, read by index, empty
// (and drop the last record, for the picture bag).  Large arrays live in record
// blocks that are reused from one artwork to the next.
// An index at or past the count raises ArrayError(kInvalidArg); an append that
// cannot allocate raises ArrayError(kOutOfMemory).
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "core/record_blocks.h"
#include "core/result.h"

namespace kanvo {

template <typename T> class GrowableArray {
public:
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    bool IsEmpty() const noexcept { return items_.empty(); }

    void Append(const T& item)
    {
        try {
            items_.push_back(item);
        } catch (const std::bad_alloc&) {
            throw ArrayError(kOutOfMemory);
        } catch (const std::length_error&) {
            throw ArrayError(kOutOfMemory);
        }
    }

    // Makes room for n records without changing the count (growth is free to choose).
    void Reserve(int n)
    {
        try {
            items_.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
        } catch (const std::bad_alloc&) {
            throw ArrayError(kOutOfMemory);
        } catch (const std::length_error&) {
            throw ArrayError(kOutOfMemory);
        }
    }

    void Clear() noexcept { items_.clear(); }

    // Drops the last record; an empty array raises kInvalidArg.
    void RemoveLast()
    {
        if (items_.empty()) {
            throw ArrayError(kInvalidArg);
        }
        items_.pop_back();
    }

    T& operator[](int index) { return items_[Checked(index)]; }
    const T& operator[](int index) const { return items_[Checked(index)]; }

    // Unchecked access for the inner loops of a preparation.
    T* Data() noexcept { return items_.data(); }
    const T* Data() const noexcept { return items_.data(); }

private:
    std::size_t Checked(int index) const
    {
        if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
            throw ArrayError(kInvalidArg);
        }
        return static_cast<std::size_t>(index);
    }

    std::vector<T, RecordAllocator<T>> items_;
};

}  // namespace kanvo
