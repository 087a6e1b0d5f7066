#include "os/folder.h"

#include <dirent.h>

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

}  // namespace kanvo
