#include "os/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kanvo {

namespace {

std::string SafeName(const std::string& text)
{
    std::string safe;
    for (const char c : text) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        safe += plain ? c : '_';
    }
    return safe.empty() ? std::string("_") : safe;
}

std::string Environment(const char* name)
{
    const char* value = ::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string UserName()
{
    // The password entry names the user reliably; $USER can be anything.
    const passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr && entry->pw_name != nullptr && entry->pw_name[0] != '\0') {
        return entry->pw_name;
    }
    return "uid" + std::to_string(static_cast<unsigned long>(::getuid()));
}

}  // namespace

std::string InstanceLockPath(const std::string& name, const std::string& runtimeFolder, const std::string& tempFolder,
                             const std::string& userName)
{
    const std::string file = "kanvo-" + SafeName(name);
    if (!runtimeFolder.empty() && runtimeFolder[0] == '/') {
        return runtimeFolder + "/" + file + ".lock";
    }
    const std::string temp = (!tempFolder.empty() && tempFolder[0] == '/') ? tempFolder : std::string("/tmp");
    return temp + "/" + file + "-" + SafeName(userName) + ".lock";
}

InstanceLock::InstanceLock(const std::string& name)
{
    path = InstanceLockPath(name, Environment("XDG_RUNTIME_DIR"), Environment("TMPDIR"), UserName());
    // Without following links: in a shared temporary folder another user could
    // otherwise point the name at a file of ours.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = "cannot open the lock file " + path + ": " + ::strerror(errno);
        return;
    }
    // A file another user made in the temporary folder is not ours to trust: a
    // lock held on it says nothing about our own instances.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid() || !S_ISREG(info.st_mode)) {
        problem = "the lock file " + path + " is not a regular file of this user";
        ::close(fd);
        fd = -1;
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        state = InstanceLockState::kAcquired;
        return;
    }
    const int error = errno;
    if (error == EWOULDBLOCK) {
        state = InstanceLockState::kHeldElsewhere;
    } else {
        problem = "cannot lock " + path + ": " + ::strerror(error);
    }
    ::close(fd);
    fd = -1;
}

InstanceLock::~InstanceLock()
{
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace kanvo
