/*
 * Opens a path as a read-only descriptor of a regular file and closes it when the reader is
 * destroyed. The constructor refuses unusable paths, allocates the buffer, opens, then checks the
 * type of what it opened, so a finished reader holds a valid descriptor and the file's size.
 * Errors from open and fstat go through ThrowOpenError, which turns errno into a ResultError.
 */
#include "picture/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/result.h"

// Opening and closing a picture file on POSIX systems.

namespace kanvo {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

[[noreturn]] void ThrowOpenError(int error)
{
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            throw ResultError(kFileNotFound, "file not found");
        case EACCES:
        case EPERM:
            throw ResultError(kAccessDenied, "access denied");
        case EISDIR:
            throw ResultError(kAccessDenied, "is a directory, not a picture file");
        case ENAMETOOLONG:
            throw ResultError(kInvalidArg, "path too long");
        default:
            throw ResultError(ResultFromErrno(error), std::string("cannot open: ") + std::strerror(error));
    }
}

}  // namespace

PictureFile::PictureFile(const std::string& path)
{
    if (path.empty()) {
        throw ResultError(kInvalidArg, "empty path");
    }
    // c_str() would end at the NUL, and open would see a different, shorter path.
    if (path.find('\0') != std::string::npos) {
        throw ResultError(kInvalidArg, "path contains a NUL character");
    }
    // Allocated before the open, so that a failure here leaves no descriptor behind.
    buffer_.resize(kBufferSize);
    // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        ThrowOpenError(errno);
    }
    struct stat info;
    if (::fstat(fd_, &info) != 0) {
        // close may change errno, so it is saved first. The destructor does not run when a
        // constructor throws, so the descriptor is closed by hand.
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        ThrowOpenError(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        // Opening a directory read-only succeeds, so EISDIR alone would not catch it.
        if (S_ISDIR(info.st_mode)) {
            throw ResultError(kAccessDenied, "is a directory, not a picture file");
        }
        throw ResultError(kAccessDenied, "not a regular file (a FIFO, socket or device)");
    }
    size_ = static_cast<std::int64_t>(info.st_size);
    // A regular file never blocks; plain blocking reads from here on.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) {
        (void)::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
}

PictureFile::~PictureFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace kanvo
