// A picture file opened for reading, with a small read buffer.  Opening never
// blocks (O_NONBLOCK) and accepts regular files only, so a FIFO or a device named
// like a picture is refused at once.  The same reader also serves a file's bytes
// already in memory: only the lowest level (read and seek) differs, so the
// decoders run the same code either way.  Reads report failures as ResultError
// with a short reason; the loader adds the file's name.
//
// Every read and skip counts against a budget of bytes (nothing is read or
// skipped past it: the file is refused instead), and stops once a cancel flag
// is set (checked at every refill of the buffer, every 64 KiB, and every skip).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/cancel_flag.h"
#include "core/result.h"

namespace kanvo {

class PictureFile {
public:
    // Throws ResultError: kInvalidArg (empty path), kFileNotFound, kAccessDenied
    // (also for anything but a regular file) or kFail.
    explicit PictureFile(const std::string& path);
    // Reads `size` bytes at `data`, which must stay valid while the reader lives.
    PictureFile(const std::uint8_t* data, std::size_t size);
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    // The most bytes the reader hands out or skips in all, from the start of
    // the file; reading or skipping past it fails with kImageInvalidData.
    // `sized`: the budget is that of a picture whose size is known (for the
    // message).
    void SetBudget(std::int64_t bytes, bool sized) noexcept;
    std::int64_t Budget() const noexcept { return budget_; }
    // Reads and skips fail with kAborted once `cancel` is set (null: never).
    void SetCancel(const CancelFlag* cancel) noexcept { cancel_ = cancel; }
    const CancelFlag* Cancel() const noexcept { return cancel_; }

    // The file's size in bytes when it was opened.
    std::int64_t Size() const noexcept { return size_; }
    // Bytes consumed so far.
    std::int64_t Position() const noexcept { return position_; }
    std::int64_t Remaining() const noexcept { return size_ - position_; }

    // Copies up to `count` bytes; returns how many (0 at the end), or -1 on a read
    // error.  Never throws (the decoder libraries call it through C callbacks).
    std::ptrdiff_t ReadSome(void* data, std::size_t count) noexcept;
    // Reads exactly `count` bytes or throws ResultError (kImageInvalidData,
    // "truncated ..." naming `what`).
    void Read(void* data, std::size_t count, const char* what);
    // Skips `count` bytes or throws like Read.
    void Skip(std::int64_t count, const char* what);
    // Reads one byte, or returns -1 at the end (throws on a read error).
    int ReadByte()
    {
        if (begin_ < end_) {
            ++position_;
            return buffer_[begin_++];
        }
        return ReadByteSlow();
    }
    // The bytes buffered and not yet consumed, refilling the buffer when it is
    // empty (fails like ReadByte); none at the end of the file.  For readers
    // that scan many bytes at a time (text, comments).
    std::span<const std::uint8_t> Buffered()
    {
        if (begin_ == end_ && !Refill() && failed_) {
            ThrowLastError();
        }
        return {buffer_.data() + begin_, end_ - begin_};
    }
    // Consumes `count` (at most all) of the Buffered() bytes.
    void Consume(std::size_t count) noexcept
    {
        begin_ += count;
        position_ += static_cast<std::int64_t>(count);
    }
    // The next up-to-`count` bytes without consuming them (count <= 64).
    std::size_t Peek(std::uint8_t* data, std::size_t count);

    // The reason of the last failure, e.g. "read error: Input/output error",
    // and its code (kFail for a read error, kAborted when cancelled,
    // kImageInvalidData past the budget).
    const std::string& LastError() const noexcept { return lastError_; }
    HRESULT LastCode() const noexcept { return lastCode_; }
    // Throws ResultError(LastCode(), LastError()).
    [[noreturn]] void ThrowLastError() const;

private:
    bool Refill() noexcept;
    int ReadByteSlow();
    // Records a failure; further reads fail the same way.  Returns false.
    bool Fail(HRESULT code, std::string reason) noexcept;
    // Fails when the budget is used up while the file holds more; false then.
    bool CheckBudget() noexcept;
    // One read(2) from the file or one copy from memory: bytes read, 0 at the
    // end, -1 with errno set on a failure.
    std::ptrdiff_t RawRead(std::uint8_t* data, std::size_t count) noexcept;
    // Moves the next raw read to `position`; false with errno set on a failure.
    bool RawSeek(std::int64_t position) noexcept;

    int fd_ = -1;
    const std::uint8_t* memory_ = nullptr;  // the bytes of an in-memory file
    std::int64_t memoryPosition_ = 0;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool failed_ = false;
    HRESULT lastCode_ = kFail;
    std::string lastError_;
    std::int64_t budget_ = std::numeric_limits<std::int64_t>::max();
    bool sized_ = false;
    const CancelFlag* cancel_ = nullptr;
};

}  // namespace kanvo
