/*
 * Works out folder paths from the base paths passed in and creates folders on request. An empty
 * string means that no absolute path was found. ConfigHomeFolder's result can serve as the
 * configHome of PicturesFolderOfUser, and only MakePrivateFolder changes the disk.
 */
#include "os/user_dirs.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

namespace kanvo {

namespace {

bool Absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// stat follows symbolic links, so a link to a folder counts as one.
bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string EnvironmentValue(const char* name)
{
    const char* value = ::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string ConfigHomeFolder(const std::string& xdgConfigHome, const std::string& home)
{
    if (Absolute(xdgConfigHome)) {
        return xdgConfigHome;
    }
    if (Absolute(home)) {
        return home + "/.config";
    }
    return std::string();
}

std::string PicturesFolderOfUser(const std::string& configHome, const std::string& home)
{
    if (Absolute(configHome)) {
        std::ifstream file(configHome + "/user-dirs.dirs");
        std::string line;
        while (std::getline(file, line)) {
            line = Trimmed(line);
            const std::string key = "XDG_PICTURES_DIR=";
            if (line.compare(0, key.size(), key) != 0) {
                continue;
            }
            std::string value = line.substr(key.size());
            if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
                continue;
            }
            // With home "/home/u", the value "$HOME/Bilder" loses its first six characters and
            // gives "/home/u/Bilder". An unusable value lets the loop go on, so the first usable
            // line wins.
            value = value.substr(1, value.size() - 2);
            if (value.compare(0, 6, "$HOME/") == 0 && Absolute(home)) {
                const std::string rest = value.substr(6);
                // "$HOME/" alone disables the folder: fall back to the default.
                if (!rest.empty()) {
                    return home + "/" + rest;
                }
            } else if (Absolute(value)) {
                return value;
            }
        }
    }
    return Absolute(home) ? home + "/Pictures" : std::string();
}

HRESULT MakePrivateFolder(const std::string& folder)
{
    if (!Absolute(folder)) {
        return kInvalidArg;
    }
    if (IsFolder(folder)) {
        return kOk;
    }
    // The path is absolute, so a slash is always found. For "/a/b" with nothing there yet, the
    // call first makes "/a", whose slash at 0 ends the recursion.
    const auto slash = folder.find_last_of('/');
    if (slash > 0) {
        const HRESULT parent = MakePrivateFolder(folder.substr(0, slash));
        if (Failed(parent)) {
            return parent;
        }
    }
    // EEXIST is no failure yet: another process may have just made the folder, or a plain file may
    // hold the name. The last check tells them apart.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return ResultFromErrno(errno);
    }
    return IsFolder(folder) ? kOk : kAccessDenied;
}

}  // namespace kanvo
