#include "os/ini_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/module_path.h"

// The file side of the INI profile on POSIX systems: reading a whole file and
// putting new contents in place (the rules are in the header).

namespace kanvo {

namespace {

[[noreturn]] void ThrowFileError(int error, const std::string& what, const std::string& path)
{
    throw ResultError(ResultFromErrno(error), what + " '" + path + "': " + std::strerror(error));
}

// Closes a descriptor at the end of its scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const noexcept { return fd_; }
    // Closes now; the error number of a failed close, or 0.
    int Close() noexcept
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

[[noreturn]] void ThrowNotRegular(const std::string& path, mode_t mode)
{
    throw ResultError(kAccessDenied, "'" + path + "' is " + KindOf(mode) + ", not a regular file");
}

[[noreturn]] void ThrowTooLarge(const std::string& path)
{
    throw ResultError(kInvalidData,
                      "INI file '" + path + "' is larger than " + std::to_string(kMaxIniFileBytes) + " bytes");
}

// Reads a whole file of the expected size into bytes; the error number of a
// failed read, EFBIG when it grows past the INI size limit, or 0.
int ReadAll(int fd, std::size_t expected, std::string* bytes)
{
    bytes->resize(expected);
    std::size_t done = 0;
    char more[4096];
    for (;;) {
        // Into the space measured, then (the file may have grown since) beyond it.
        const bool within = done < bytes->size();
        char* into = within ? bytes->data() + done : more;
        const ssize_t got = ::read(fd, into, within ? bytes->size() - done : sizeof more);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            break;
        }
        if (!within) {
            if (done + static_cast<std::size_t>(got) > kMaxIniFileBytes) {
                return EFBIG;
            }
            bytes->append(more, static_cast<std::size_t>(got));
        }
        done += static_cast<std::size_t>(got);
    }
    bytes->resize(done);
    return 0;
}

int SystemCreateTemporary(const char* path, unsigned mode)
{
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
}

int SystemRename(const char* from, const char* to) { return std::rename(from, to); }

int SystemAllocate(int fd, std::int64_t length)
{
    // Reserving without growing the file keeps its old content as it is should
    // the rewrite stop right after; file systems without that grow it instead.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0) {
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        return errno;
    }
    return ::posix_fallocate(fd, 0, static_cast<off_t>(length));
}

long SystemPwrite(int fd, const void* data, std::size_t size, std::int64_t offset)
{
    return ::pwrite(fd, data, size, static_cast<off_t>(offset));
}

int SystemTruncate(int fd, std::int64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)); }

int SystemSync(int fd) { return ::fsync(fd); }

// The calls to make: the given ones, the system's where none is given.
FileCalls Resolve(const FileCalls& given)
{
    FileCalls calls = given;
    calls.createTemporary = calls.createTemporary ? calls.createTemporary : &SystemCreateTemporary;
    calls.rename = calls.rename ? calls.rename : &SystemRename;
    calls.allocate = calls.allocate ? calls.allocate : &SystemAllocate;
    calls.pwrite = calls.pwrite ? calls.pwrite : &SystemPwrite;
    calls.truncate = calls.truncate ? calls.truncate : &SystemTruncate;
    calls.sync = calls.sync ? calls.sync : &SystemSync;
    return calls;
}

// Writes all bytes at offset, resuming after partial writes and interruptions;
// the error number of a failure, or 0.
int WriteAllAt(const FileCalls& calls, int fd, std::string_view bytes, std::int64_t offset)
{
    while (!bytes.empty()) {
        const long done = calls.pwrite(fd, bytes.data(), bytes.size(), offset);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (done == 0) {
            return EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
        offset += done;
    }
    return 0;
}

}  // namespace

IniProfile IniProfile::ReadFile(const std::string& path)
{
    // Without O_NONBLOCK the open itself waits for a writer when the path names a
    // FIFO; the descriptor then tells what the path really is.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return IniProfile();
        }
        ThrowFileError(error, "cannot open INI file", path);
    }
    const FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ThrowFileError(errno, "cannot read INI file", path);
    }
    if (!S_ISREG(info.st_mode)) {
        ThrowNotRegular(path, info.st_mode);
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxIniFileBytes) {
        ThrowTooLarge(path);
    }
    std::string bytes;
    const int error = ReadAll(fd, static_cast<std::size_t>(info.st_size), &bytes);
    if (error == EFBIG) {
        ThrowTooLarge(path);
    }
    if (error != 0) {
        ThrowFileError(error, "cannot read INI file", path);
    }
    try {
        return Adopt(std::move(bytes));
    } catch (const ResultError& e) {
        throw ResultError(e.code(), "INI file '" + path + "': " + e.what());
    }
}

namespace {

// Writes bytes into a fresh temporary file beside target and renames it over
// target. old is the file being replaced (nullptr for none): the new one gets its
// owner and permission bits. Returns false, having changed nothing, when the
// temporary file cannot be made in the folder or given the old owner, so that
// the caller can rewrite the old file in place instead.
bool ReplaceAtomically(const std::string& target, std::string_view bytes, const struct stat* old,
                       const FileCalls& calls)
{
    static std::atomic<unsigned> serial{0};
    const std::string folder = ParentFolder(target);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), serial.fetch_add(1));
        temporary = target + suffix;
        fd = calls.createTemporary(temporary.c_str(), old != nullptr ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) {
            const int error = errno;
            if (old != nullptr && (error == EACCES || error == EPERM)) {
                return false;
            }
            ThrowFileError(error, "cannot create a temporary file in", folder);
        }
    }
    if (fd < 0) {
        ThrowFileError(EEXIST, "cannot create a temporary file in", folder);
    }
    FileDescriptor file(fd);

    int error = 0;
    std::string step;
    if (old != nullptr) {
        struct stat mine {};
        if (::fstat(fd, &mine) == 0 && (mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) &&
            ::fchown(fd, old->st_uid, old->st_gid) != 0) {
            file.Close();
            ::unlink(temporary.c_str());
            return false;
        }
        // After the owner: changing it clears the set-user and set-group bits.
        if (::fchmod(fd, old->st_mode & 07777) != 0) {
            error = errno;
            step = "cannot set the permissions of";
        }
    }
    if (error == 0 && (error = WriteAllAt(calls, fd, bytes, 0)) != 0) {
        step = "cannot write";
    } else if (error == 0 && calls.sync(fd) != 0) {
        error = errno;
        step = "cannot flush";
    }
    const int closeError = file.Close();
    if (error == 0 && closeError != 0) {
        error = closeError;
        step = "cannot close";
    }
    errno = 0;
    if (error == 0 && calls.rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno != 0 ? errno : EIO;
        step = "cannot rename the temporary file over";
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        ThrowFileError(error, step, target);
    }

    // Make the rename itself durable; the new file is in place either way.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

// Rewrites the open file in place (see the header); fd is open for reading and
// writing at offset 0.
void RewriteInPlace(FileDescriptor& file, const std::string& target, std::string_view bytes, const FileCalls& calls)
{
    const int fd = file.Get();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ThrowFileError(errno, "cannot write", target);
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxIniFileBytes) {
        ThrowTooLarge(target);
    }
    // The old content, to be written back should the rewrite fail on the way.
    std::string old;
    int error = ReadAll(fd, static_cast<std::size_t>(info.st_size), &old);
    if (error == EFBIG) {
        ThrowTooLarge(target);
    }
    if (error != 0) {
        ThrowFileError(error, "cannot read", target);
    }
    const auto restore = [&] {
        static const FileCalls system = Resolve({});
        WriteAllAt(system, fd, old, 0);
        ::ftruncate(fd, static_cast<off_t>(old.size()));
        ::fsync(fd);
    };

    if (bytes.size() > old.size()) {
        error = calls.allocate(fd, static_cast<std::int64_t>(bytes.size()));
        if (error != 0) {
            ::ftruncate(fd, static_cast<off_t>(old.size()));  // in case it grew part of the way
            ThrowFileError(error, "cannot reserve the space to rewrite", target);
        }
    }
    std::string step;
    if ((error = WriteAllAt(calls, fd, bytes, 0)) != 0) {
        step = "cannot write";
    } else if (bytes.size() < old.size() && calls.truncate(fd, static_cast<std::int64_t>(bytes.size())) != 0) {
        error = errno;
        step = "cannot shorten";
    } else if (calls.sync(fd) != 0) {
        error = errno;
        step = "cannot flush";
    }
    if (error != 0) {
        restore();
        ThrowFileError(error, step, target);
    }
    if ((error = file.Close()) != 0) {
        ThrowFileError(error, "cannot close", target);
    }
}

}  // namespace

void WriteFileContents(const std::string& path, std::string_view bytes, const FileCalls& given)
{
    const FileCalls calls = Resolve(given);
    if (path.empty()) {
        throw ResultError(kInvalidArg, "cannot write a file with an empty path");
    }

    // Write into the target of a symbolic link, and keep the link.
    std::string target = path;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            ThrowFileError(errno, "cannot write", path);
        }
        ReplaceAtomically(target, bytes, nullptr, calls);
        return;
    }
    if (S_ISLNK(info.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            const int error = errno;
            if (error == ENOENT) {
                throw ResultError(kFileNotFound,
                                  "the symbolic link '" + path +
                                      "' points to a file that does not exist; nothing was written");
            }
            ThrowFileError(error, "cannot resolve the symbolic link", path);
        }
        target = resolved;
        std::free(resolved);
        if (::stat(target.c_str(), &info) != 0) {
            ThrowFileError(errno, "cannot write", target);
        }
    }
    if (!S_ISREG(info.st_mode)) {
        ThrowNotRegular(target, info.st_mode);
    }
    if ((info.st_mode & 0222) == 0) {
        throw ResultError(kAccessDenied, "'" + target + "' is read-only; it is left as it was");
    }
    // Whether this process may write the file is the system's answer to this open;
    // the descriptor also serves a rewrite in place.
    const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        ThrowFileError(errno, "cannot write", target);
    }
    FileDescriptor file(fd);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        ThrowFileError(errno, "cannot write", target);
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
        throw ResultError(kFail, "'" + target + "' changed while it was being written; nothing was written");
    }
    if (opened.st_nlink > 1 || !ReplaceAtomically(target, bytes, &opened, calls)) {
        RewriteInPlace(file, target, bytes, calls);
    }
}

}  // namespace kanvo
