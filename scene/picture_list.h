// The picture catalogue: which picture file comes next. CPictureList, a shuffle
// bag, shows every picture once per cycle in random order and never the same
// index twice in a row; PictureCatalogue keeps the folder's last scan, scans again
// when the folder may have changed, and knows which pictures failed to load.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/growable_array.h"
#include "core/result.h"

namespace kanvo {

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

// How the catalogue reads the folder and the clocks: the system's unless a test
// puts in its own.  The clocks count nanoseconds: `steadyNow` from any start,
// `wallNow` since 1970 (the scale of FolderModifiedTime).
struct FolderAccess {
    std::function<HRESULT(const std::string& folder, std::vector<std::string>& names)> list;
    std::function<HRESULT(const std::string& folder, std::int64_t& nanoseconds)> modifiedTime;
    std::function<std::int64_t()> steadyNow;
    std::function<std::int64_t()> wallNow;
    // The library's walk through a folder and its subfolders (ListFolderTree).
    std::function<HRESULT(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                          std::vector<std::string>& files, const std::atomic<bool>* stop)>
        listTree;
};
FolderAccess SystemFolderAccess();

// The pictures of one folder for the scene: the last scan, which picture comes
// next, and which ones failed to load since the last one that loaded.
//
// A pick scans the folder at most once, and only when it may have changed: when
// the folder's modification time differs from the one the last scan saw (adding,
// removing or renaming an entry changes it), when the last scan is older than
// kRescanAfterNanoseconds, or when the folder changed so shortly before the last
// scan that a later change could have kept the same time stamp (file systems
// stamp with a coarse clock).  So a picture added is seen at the next pick, and a
// folder of 100,000 entries is not listed again for every picture.
//
// A library (the user's pictures folder) is read with its subfolders (see
// ListFolderTree) on a thread of its own, so that no frame waits for a walk
// through a hundred thousand files: a pick starts a walk when the last one is
// kLibraryRescanNanoseconds old, and the next pick after the walk ended takes its
// result.  Until the first walk has ended, Pending() is true and NextPath gives
// the empty string.
//
// Either way a picture whose full path is longer than the system opens
// (MaxPathLength, counted in the system's units by PathLength) is skipped.
class PictureCatalogue {
public:
    static constexpr std::int64_t kRescanAfterNanoseconds = 2'000'000'000;
    static constexpr std::int64_t kCoarseStampNanoseconds = 100'000'000;
    static constexpr std::int64_t kLibraryRescanNanoseconds = 10'000'000'000;

    explicit PictureCatalogue(std::string folder, FolderAccess access = SystemFolderAccess(), bool library = false);
    ~PictureCatalogue();
    PictureCatalogue(const PictureCatalogue&) = delete;
    PictureCatalogue& operator=(const PictureCatalogue&) = delete;

    bool IsLibrary() const noexcept { return library; }
    // A library whose first walk has not ended yet: no picture is known so far.
    bool Pending();

    const std::string& Folder() const noexcept { return folder; }

    // The full path of the picture to load next, drawn through `pictures` from the
    // current scan (SetCount with the scan's size, then Next: the bag is emptied
    // when the count changes); the empty string when the folder holds no picture
    // or cannot be listed.
    std::string NextPath(CPictureList& pictures);

    // Notes that the picture at `path` could not be loaded.  Returns true when
    // every picture of the current scan has failed since the last one that loaded
    // (or since the folder last changed): then no picture can be loaded.
    bool NoteFailed(const std::string& path);
    // Notes that a picture loaded: the count of failures starts again.
    void NoteLoaded();
    // Whether the folder (scanned again when it may have changed, as by NextPath)
    // holds a picture that has not failed since the last one that loaded.
    bool HasLoadablePicture();
    // Whether the current scan holds no picture, or only pictures that failed.
    bool NoneLoadable() const noexcept { return failedCount == paths.size(); }

    // The full paths of the current scan, in the order the folder listed them.
    const std::vector<std::string>& Paths() const noexcept { return paths; }
    // How many times the folder has been listed.
    int ScanCount() const noexcept { return scans; }

private:
    struct LibraryWalk;

    bool ScanIsCurrent();
    void Scan();
    // The scan a pick works on: the flat folder listed again when it may have
    // changed; the library's walk taken over when it ended, another one started
    // when due.
    void Refresh();
    void PollLibrary();
    void Adopt(std::vector<std::string> found, std::unordered_map<std::string_view, std::size_t> index);

    std::string folder;
    FolderAccess access;
    bool scanned = false;
    std::int64_t scanSteady = 0;  // when the last scan started
    std::int64_t scanStamp = 0;   // the folder's time stamp it saw
    bool stampKnown = false;      // false: no time stamp, every pick scans
    bool stampTooRecent = false;  // the folder changed just before the scan
    int scans = 0;
    std::vector<std::string> paths;
    std::unordered_map<std::string_view, std::size_t> indexOf;  // into the strings of `paths`
    std::vector<bool> failed;                                   // by index of `paths`, since the last load
    std::size_t failedCount = 0;
    bool library = false;
    std::shared_ptr<LibraryWalk> walk;  // the library's walk in flight (shared with its thread)
    // The scan replaced last, freed by the next walk's thread rather than a frame.
    std::vector<std::string> retiredPaths;
    std::unordered_map<std::string_view, std::size_t> retiredIndex;
};

// One catalogue and one bag for the scenes of several monitors: each pick comes
// from the same cycle, so the monitors show different pictures whenever the folder
// holds as many as there are monitors, and a picture that failed on one is known
// to all.
struct SharedPictures {
    explicit SharedPictures(std::string folder, bool library = false)
        : catalogue(std::move(folder), SystemFolderAccess(), library)
    {
    }
    PictureCatalogue catalogue;
    CPictureList bag;
    int nextSample = 0;  // the sample picture painted next when the folder has none
};

}  // namespace kanvo
