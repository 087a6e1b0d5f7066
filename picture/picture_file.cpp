/*
 * Gives the decoders sequential access to a picture held in a descriptor or in memory, through one
 * buffer and under a read budget. position_ counts the bytes handed to the decoder, while begin_
 * and end_ bound those buffered but not yet taken, so the raw source may be ahead of position_.
 * The noexcept functions record a failure with Fail, and the throwing ones raise it later through
 * ThrowLastError. Once failed_ is set, the buffer is not refilled.
 */
#include "picture/picture_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/result.h"

namespace kanvo {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

std::string BytesText(std::int64_t bytes) { return std::to_string(bytes) + " bytes"; }

}  // namespace

// `sized` only selects the wording of the refusal; the limit works the same either way.
void PictureFile::SetBudget(std::int64_t bytes, bool sized) noexcept
{
    budget_ = bytes;
    sized_ = sized;
}

bool PictureFile::Fail(HRESULT code, std::string reason) noexcept
{
    failed_ = true;
    lastCode_ = code;
    lastError_ = std::move(reason);
    return false;
}

void PictureFile::ThrowLastError() const { throw ResultError(lastCode_, lastError_); }

bool PictureFile::CheckBudget() noexcept
{
    if (Cancelled(cancel_)) {
        return Fail(kAborted, "loading was stopped");
    }
    // Reaching the budget is an error only if the file goes on. With budget and size both 1000,
    // position 1000 is an ordinary end of file.
    if (position_ >= budget_ && position_ < size_) {
        return Fail(kImageInvalidData,
                    sized_ ? "more than " + BytesText(budget_) + " to read for a picture of its size"
                           : "more than " + BytesText(budget_) + " of headers before the picture size");
    }
    return true;
}

// The bytes are not copied here; RawRead takes them from `data` later, so they must outlive this
// object.
PictureFile::PictureFile(const std::uint8_t* data, std::size_t size)
    : memory_(data), size_(static_cast<std::int64_t>(size))
{
    buffer_.resize(kBufferSize);
}

std::ptrdiff_t PictureFile::RawRead(std::uint8_t* data, std::size_t count) noexcept
{
    if (fd_ >= 0) {
        return ::read(fd_, data, count);
    }
    // Mirrors read(): fewer bytes near the end and 0 at or beyond it, so callers treat both
    // sources alike.
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), std::max<std::int64_t>(size_ - memoryPosition_, 0)));
    if (n > 0) {
        std::memcpy(data, memory_ + memoryPosition_, n);
    }
    memoryPosition_ += static_cast<std::int64_t>(n);
    return static_cast<std::ptrdiff_t>(n);
}

bool PictureFile::RawSeek(std::int64_t position) noexcept
{
    if (fd_ >= 0) {
        return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0;
    }
    memoryPosition_ = position;
    return true;
}

// Call only with an empty buffer, since its bounds are reset. False means either the end or a
// failure, and the caller tells them apart by failed_.
bool PictureFile::Refill() noexcept
{
    if (failed_) {
        return false;
    }
    begin_ = 0;
    end_ = 0;
    if (!CheckBudget() || position_ >= budget_) {
        return false;
    }
    // Never more into the buffer than the budget lets the decoder take.
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size()), budget_ - position_));
    for (;;) {
        const std::ptrdiff_t got = RawRead(buffer_.data(), wanted);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(kFail, std::string("read error: ") + std::strerror(errno));
        }
        end_ = static_cast<std::size_t>(got);
        return got > 0;
    }
}

// Returns less than `count` only at the end of the data, and -1 on failure even if some bytes were
// already copied. Callers can therefore take a short count as a truncated file.
std::ptrdiff_t PictureFile::ReadSome(void* data, std::size_t count) noexcept
{
    auto* out = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < count) {
        // The buffer has to be empty here, or its older bytes would be overtaken by those read
        // directly.
        if (begin_ == end_ && !failed_ && count - done >= buffer_.size()) {
            // A large request with nothing buffered: read straight into it, as
            // much as the budget allows.
            if (!CheckBudget()) {
                return -1;
            }
            const std::size_t wanted = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(count - done), budget_ - position_));
            const std::ptrdiff_t got = RawRead(out + done, wanted);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                Fail(kFail, std::string("read error: ") + std::strerror(errno));
                return -1;
            }
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
            position_ += got;
            continue;
        }
        if (begin_ == end_ && !Refill()) {
            if (failed_) {
                return -1;
            }
            break;
        }
        // A request may take several turns: 100 bytes with 30 buffered copies 30, refills, then
        // copies 70.
        const std::size_t n = std::min(count - done, end_ - begin_);
        std::memcpy(out + done, buffer_.data() + begin_, n);
        begin_ += n;
        done += n;
        position_ += static_cast<std::int64_t>(n);
    }
    return static_cast<std::ptrdiff_t>(done);
}

void PictureFile::Read(void* data, std::size_t count, const char* what)
{
    const std::ptrdiff_t got = ReadSome(data, count);
    if (got < 0) {
        ThrowLastError();
    }
    if (static_cast<std::size_t>(got) != count) {
        throw ResultError(kImageInvalidData, std::string("truncated file (") + what + ")");
    }
}

void PictureFile::Skip(std::int64_t count, const char* what)
{
    if (count < 0 || count > Remaining()) {
        throw ResultError(kImageInvalidData, std::string("truncated file (") + what + ")");
    }
    if (failed_) {
        ThrowLastError();
    }
    // The skip lies within the file but ends past the budget, so position_ lands on the budget
    // with file left over, which is exactly what CheckBudget refuses.
    if (count > budget_ - position_) {
        // What the budget allows is taken as skipped: the refusal is the same.
        position_ = budget_;
        begin_ = end_ = 0;
        if (!CheckBudget()) {
            ThrowLastError();
        }
    }
    // A skip inside the buffer would otherwise not notice a stop request. CheckBudget is called to
    // record the reason that is then thrown.
    if (Cancelled(cancel_)) {
        (void)CheckBudget();
        ThrowLastError();
    }
    const std::int64_t buffered = static_cast<std::int64_t>(end_ - begin_);
    if (count <= buffered) {
        begin_ += static_cast<std::size_t>(count);
        position_ += count;
        return;
    }
    // The seek is absolute because the source is already ahead by the buffered bytes. At position
    // 1000 with 200 buffered it stands at 1200, and skipping 500 must lead to 1500.
    const std::int64_t target = position_ + count;
    if (!RawSeek(target)) {
        throw ResultError(kFail, std::string("seek error: ") + std::strerror(errno));
    }
    begin_ = end_ = 0;
    position_ = target;
}

// Gives a byte as 0 to 255 or -1 at the end; a failure throws instead, so -1 never hides a read
// error.
int PictureFile::ReadByteSlow()
{
    if (begin_ == end_ && !Refill()) {
        if (failed_) {
            ThrowLastError();
        }
        return -1;
    }
    ++position_;
    return buffer_[begin_++];
}

// Looks ahead without moving position_, so the same bytes are delivered again by the next read. At
// most 64 are given, and fewer when the data ends sooner.
std::size_t PictureFile::Peek(std::uint8_t* data, std::size_t count)
{
    count = std::min<std::size_t>(count, 64);
    if (end_ - begin_ < count && !failed_) {
        // Move what is left to the front and top the buffer up.
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        // end_ has to be lowered while begin_ still holds the old offset: 100 and 130 become 0 and
        // 30.
        end_ -= begin_;
        begin_ = 0;
        while (end_ < count) {
            const std::ptrdiff_t got = RawRead(buffer_.data() + end_, buffer_.size() - end_);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                if (got < 0) {
                    Fail(kFail, std::string("read error: ") + std::strerror(errno));
                    ThrowLastError();
                }
                break;
            }
            end_ += static_cast<std::size_t>(got);
        }
    }
    const std::size_t n = std::min(count, end_ - begin_);
    std::memcpy(data, buffer_.data() + begin_, n);
    return n;
}

}  // namespace kanvo
