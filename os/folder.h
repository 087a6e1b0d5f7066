// Folder enumeration: the names of a folder's entries in the order the system
// yields them, without "." and "..".
#pragma once

#include <cstdint>
#include <string>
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

}  // namespace kanvo
