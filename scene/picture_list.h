// The picture catalogue: which picture file comes next. The pictures folder is
// scanned afresh at each call; CPictureList, a shuffle bag, shows every picture
// once per cycle in random order and never the same index twice in a row.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/growable_array.h"

namespace kanvo {

// Full paths longer than this are skipped by the scan (the system's PATH_MAX
// counts the terminating zero).
inline constexpr std::size_t kMaxPicturePath = PATH_MAX - 1;

class CPictureList {
public:
    // Makes the bag fit n pictures: a new count drops the current cycle (a new one
    // starts at the next Next); the same count changes nothing. last is kept.
    void SetCount(std::int32_t n);

    // The index of the next picture, 0 to count - 1. An empty bag is refilled with
    // a new cycle drawn from the calling thread's generator (the main thread's, in
    // the saver). Throws ResultError(kInvalidArg) when count is below 1.
    std::int32_t Next();

    std::int32_t count = 10;          // number of pictures the bag is made for
    GrowableArray<std::int32_t> bag;  // indices still to come; the next is the last
    std::int32_t last = -1;           // the index handed out last
};

// Whether a file name names a picture kind by its extension (from the last dot,
// any letter case): .bmp .dds .dib .hdr .jpg .jpeg .jpe .pfm .png .ppm .tga.
bool IsPictureName(std::string_view name);

// The folder "Pictures" beside the running module; empty when the module path is
// unknown.
std::string ModulePicturesFolder();

// The full paths of the pictures in folder, in the order the folder lists them;
// entries whose full path would pass kMaxPicturePath are left out.  Empty when
// the folder holds no picture or cannot be listed.
std::vector<std::string> ScanPicturePaths(const std::string& folder);

// The full path of the picture to load next from folder, picked through pictures;
// the empty string when the folder holds no picture or does not exist. Entries
// whose full path would pass kMaxPicturePath are skipped, not truncated.
std::string NextPicturePath(CPictureList& pictures, const std::string& folder);

// The same for the pictures folder beside the running module.
std::string NextPicturePath(CPictureList& pictures);

}  // namespace kanvo
