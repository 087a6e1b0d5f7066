// Folder enumeration: the names of a folder's entries in the order the system
// yields them, without "." and "..".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace kanvo {

// Fills names with the entries of folder (names only, files and sub-folders
// alike). Returns kOk, kFileNotFound when the folder does not exist or is not a
// folder, or the code of another failure (names then holds what was read).
HRESULT ListFolder(const std::string& folder, std::vector<std::string>& names);

// The moment folder's own entry last changed (an entry added, removed or renamed
// inside it changes it), in nanoseconds since 1970-01-01 by the file system's
// clock.  Returns kOk, or kFileNotFound when there is no such folder.
HRESULT FolderModifiedTime(const std::string& folder, std::int64_t& nanoseconds);

// The longest full path the system opens, in the units it counts paths in (bytes
// here, UTF-16 units on Windows), without the terminating zero.  On Windows it is
// MAX_PATH's 259, or 32,766 in a process the system lets use long paths (a
// manifest that declares it, and the system's switch for it); decided once.
std::size_t MaxPathLength();

// The length of a UTF-8 path in those units.
std::size_t PathLength(std::string_view path);

// Fills `files` with the full paths of the files in `root` and in its subfolders,
// at any depth, whose names `wanted` accepts, folder by folder in the order the
// system yields the entries.  Hidden folders (a name starting with a dot; on
// Windows also the hidden or the system attribute) are skipped.  A symbolic link
// (on Windows any reparse point that may lead elsewhere: a junction, a symbolic
// link) is followed only where its target lies inside `root` and was not read
// already, so no link leads out of the tree and none round in a loop; `root`
// itself may be a link.  A subfolder that cannot be read is skipped.  A set
// `stop` ends the walk early with kAborted.  Returns kOk, kFileNotFound when
// `root` is no folder, or the code of another failure of the root itself.
HRESULT ListFolderTree(const std::string& root, const std::function<bool(std::string_view name)>& wanted,
                       std::vector<std::string>& files, const std::atomic<bool>* stop = nullptr);

}  // namespace kanvo
