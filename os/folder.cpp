#include "os/folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kanvo {

HRESULT ListFolder(const std::string& folder, std::vector<std::string>& names)
{
    names.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return ResultFromErrno(errno);
    }
    HRESULT result = kOk;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                result = kFail;
            }
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return result;
}

HRESULT FolderModifiedTime(const std::string& folder, std::int64_t& nanoseconds)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return ResultFromErrno(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return kFileNotFound;
    }
    // In unsigned arithmetic: a time stamp past 2262 wraps instead of overflowing.
    nanoseconds = static_cast<std::int64_t>(static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                                            static_cast<std::uint64_t>(info.st_mtim.tv_nsec));
    return kOk;
}

}  // namespace kanvo
