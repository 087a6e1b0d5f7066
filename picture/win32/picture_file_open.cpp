/*
 * Opens a picture for reading, accepting only regular files, and records its size. The constructor
 * checks the name, converts it, rules out directories, opens the file and examines the descriptor;
 * the destructor closes it.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/result.h"
#include "core/utf16.h"
#include "picture/picture_file.h"

// Opening and closing a picture file on Windows: the UTF-8 name in its wide form,
// so that names in any script open; reads go through the C runtime's descriptor.

namespace kanvo {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

[[noreturn]] void ThrowOpenError(int error)
{
    switch (error) {
        case ENOENT:
            throw ResultError(kFileNotFound, "file not found");
        case EACCES:
            throw ResultError(kAccessDenied, "access denied");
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
    // The wide name is passed as a C string, so an embedded NUL would silently open the shorter
    // name before it.
    if (path.find('\0') != std::string::npos) {
        throw ResultError(kInvalidArg, "path contains a NUL character");
    }
    const std::u16string units = Utf16FromUtf8(path);
    // wchar_t is 16 bits on Windows, so each UTF-16 unit, surrogates included, carries over
    // unchanged.
    const std::wstring name(units.begin(), units.end());
    buffer_.resize(kBufferSize);
    struct _stat64 info {};
    // Asked before opening, because _wopen refuses a directory with EACCES, which would be
    // reported as plain "access denied".
    if (::_wstat64(name.c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR) {
        throw ResultError(kAccessDenied, "is a directory, not a picture file");
    }
    fd_ = ::_wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) {
        ThrowOpenError(errno);
    }
    // Examines the opened file itself, whatever the name referred to earlier. The descriptor is
    // closed by hand because a throwing constructor never runs the destructor.
    if (::_fstat64(fd_, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        ::_close(fd_);
        fd_ = -1;
        throw ResultError(kAccessDenied, "not a regular file (a device or a pipe)");
    }
    size_ = static_cast<std::int64_t>(info.st_size);
}

PictureFile::~PictureFile()
{
    if (fd_ >= 0) {
        ::_close(fd_);
    }
}

}  // namespace kanvo
