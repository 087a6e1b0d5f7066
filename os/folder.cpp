/*
 * Reads folders through the POSIX directory calls and reports failures as result codes. ListFolder
 * returns the bare names of one folder, while ListFolderTree walks a whole tree with an explicit
 * stack and returns paths that begin with the given root. The walk follows links only while their
 * targets stay inside the resolved root, and remembers each folder by device and inode so that
 * none is read twice.
 */
#include "os/folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

namespace kanvo {

// Names come in directory order, unsorted. A read error midway returns kFail, with the names read
// so far left in `names`.
HRESULT ListFolder(const std::string& folder, std::vector<std::string>& names)
{
    names.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return ResultFromErrno(errno);
    }
    HRESULT result = kOk;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells the two apart, so
        // it is cleared before each call.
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

// PATH_MAX counts the terminating null, which PathLength leaves out.
std::size_t MaxPathLength() { return PATH_MAX - 1; }

std::size_t PathLength(std::string_view path) { return path.size(); }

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

namespace kanvo {

namespace {

// Inode numbers repeat across file systems, so only the pair identifies a folder, whatever path
// leads to it.
struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator<(const FolderId& other) const noexcept
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

// Whether `path` (resolved) is `root` (resolved) or lies inside it.
bool Inside(const std::string& resolvedRoot, const char* path)
{
    char* resolved = ::realpath(path, nullptr);
    if (resolved == nullptr) {
        return false;
    }
    const std::string_view r(resolved);
    // A shared prefix is not enough: for the root /a/pics, the path /a/pics2/x matches the prefix
    // but has '2' where a '/' must follow. The root "/" already ends in its slash, so it skips
    // that test.
    const bool inside = r == resolvedRoot ||
        (r.size() > resolvedRoot.size() && r.compare(0, resolvedRoot.size(), resolvedRoot) == 0 &&
         (resolvedRoot == "/" || r[resolvedRoot.size()] == '/'));
    std::free(resolved);
    return inside;
}

}  // namespace

HRESULT ListFolderTree(const std::string& root, const std::function<bool(std::string_view name)>& wanted,
                       std::vector<std::string>& files, const std::atomic<bool>* stop)
{
    files.clear();
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0) {
        return ResultFromErrno(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return kFileNotFound;
    }
    char* resolved = ::realpath(root.c_str(), nullptr);
    if (resolved == nullptr) {
        return ResultFromErrno(errno);
    }
    const std::string resolvedRoot(resolved);
    std::free(resolved);

    // Starts with the root itself, so a link leading back to it is not followed.
    std::set<FolderId> seen{{info.st_dev, info.st_ino}};
    // Folders still to read, depth first; each one's files come before its
    // subfolders' so that a folder's pictures stay together.
    std::vector<std::string> pending{root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root};
    std::vector<std::string> subfolders;
    while (!pending.empty()) {
        // Checked once per folder, so a stop takes effect after the current folder is read;
        // `files` then holds what was found so far.
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            return kAborted;
        }
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            if (folder == root) return ResultFromErrno(errno);
            continue;  // unreadable subfolder: skipped
        }
        // Owned by `dir` and closed with it; the fstatat calls below resolve bare names against
        // it.
        const int fd = ::dirfd(dir);
        subfolders.clear();
        const std::string prefix = folder == "/" ? folder : folder + "/";
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                continue;
            }
            unsigned char type = entry->d_type;
            const bool link = type == DT_LNK;
            if (type == DT_UNKNOWN || link) {
                struct stat entryInfo {};
                // With flags 0 the link is followed, so `type` becomes that of its target. File
                // systems that report no entry type are settled by the same call.
                if (::fstatat(fd, name, &entryInfo, 0) != 0) continue;  // a dangling link, say
                type = S_ISDIR(entryInfo.st_mode) ? DT_DIR : S_ISREG(entryInfo.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                if (name[0] == '.') continue;  // hidden
                std::string path = prefix + name;
                if (link && !Inside(resolvedRoot, path.c_str())) continue;
                struct stat folderInfo {};
                if (::fstatat(fd, name, &folderInfo, 0) != 0) continue;
                // insert yields false for a folder already seen, which ends link cycles and keeps
                // a folder reachable by two paths from being listed twice.
                if (!seen.insert({folderInfo.st_dev, folderInfo.st_ino}).second) continue;  // read already
                subfolders.push_back(std::move(path));
            } else if (type == DT_REG && wanted(name)) {
                std::string path = prefix + name;
                if (link && !Inside(resolvedRoot, path.c_str())) continue;
                files.push_back(std::move(path));
            }
        }
        ::closedir(dir);
        // Reversed onto the stack, so they are read in the order they were listed.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.push_back(std::move(*it));
    }
    return kOk;
}

}  // namespace kanvo
