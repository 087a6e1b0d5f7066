#include "scene/picture_list.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>
#include <vector>

#include "core/random.h"
#include "core/result.h"
#include "os/folder.h"
#include "os/module_path.h"

namespace kanvo {

namespace {

// Tested in this order, as lower-case text.
constexpr std::string_view kPictureExtensions[] = {
    ".bmp", ".dds", ".dib", ".hdr", ".jpg", ".jpeg", ".jpe", ".pfm", ".png", ".ppm", ".tga",
};

// Whether the system can open a file at this full path.
bool FitsPathLimit(std::string_view path) { return PathLength(path) <= MaxPathLength(); }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void CPictureList::SetCount(std::int32_t n)
{
    if (n == count) {
        return;
    }
    count = n;
    bag.Clear();
}

std::int32_t CPictureList::Next()
{
    if (count < 1) {
        throw ResultError(kInvalidArg, "picture list: no pictures to choose from");
    }
    if (bag.IsEmpty()) {
        // A new cycle: an inside-out shuffle, one draw per index.
        Random& random = ThreadRandom();
        bag.Reserve(count);
        for (std::int32_t i = 0; i < count; ++i) {
            bag.Append(i);
            const std::int32_t j = random.Next() % (i + 1);
            std::swap(bag[j], bag[i]);
        }
        // The cycle must not start with the index handed out just before.
        const int n = bag.Count();
        if (n >= 2 && bag[n - 1] == last) {
            std::swap(bag[n - 1], bag[n - 2]);
        }
    }
    const int top = bag.Count() - 1;
    last = bag[top];
    bag.RemoveLast();
    return last;
}

bool IsPictureName(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    std::string extension(name.substr(dot));
    for (char& c : extension) {
        c = LowerAscii(c);
    }
    for (std::string_view known : kPictureExtensions) {
        if (extension == known) {
            return true;
        }
    }
    return false;
}

std::string ModulePicturesFolder()
{
    const std::string folder = ModuleFolder();
    if (folder.empty()) {
        return std::string();
    }
    return folder == "/" ? "/Pictures" : folder + "/Pictures";
}

FolderAccess SystemFolderAccess()
{
    FolderAccess access;
    access.list = ListFolder;
    access.listTree = ListFolderTree;
    access.modifiedTime = FolderModifiedTime;
    access.steadyNow = [] {
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    access.wallNow = [] {
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    return access;
}

struct PictureCatalogue::LibraryWalk {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::vector<std::string> found;
    std::unordered_map<std::string_view, std::size_t> index;
    std::thread thread;
};

PictureCatalogue::PictureCatalogue(std::string folder, FolderAccess access, bool library)
    : folder(std::move(folder)), access(std::move(access)), library(library)
{
}

PictureCatalogue::~PictureCatalogue()
{
    if (!walk) {
        return;
    }
    // A walk stops at its next folder; one held up in a folder the system does not
    // answer (a network share) is left to finish on its own: it owns all it uses.
    walk->stop.store(true, std::memory_order_relaxed);
    for (int i = 0; i < 100 && !walk->done.load(std::memory_order_acquire); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (walk->done.load(std::memory_order_acquire)) {
        walk->thread.join();
    } else {
        walk->thread.detach();
    }
}

bool PictureCatalogue::Pending()
{
    if (!library) {
        return false;
    }
    Refresh();
    return !scanned;
}

void PictureCatalogue::PollLibrary()
{
    if (walk && walk->done.load(std::memory_order_acquire)) {
        walk->thread.join();
        std::shared_ptr<LibraryWalk> ended = std::move(walk);
        Adopt(std::move(ended->found), std::move(ended->index));
    }
    if (walk || (scanned && access.steadyNow() - scanSteady < kLibraryRescanNanoseconds)) {
        return;
    }
    scanSteady = access.steadyNow();
    auto next = std::make_shared<LibraryWalk>();
    try {
        // The thread keeps its own copies of what it reads, so that it may outlive
        // the catalogue (see the destructor).
        next->thread = std::thread([w = next, root = folder, listTree = access.listTree,
                                    oldPaths = std::move(retiredPaths), oldIndex = std::move(retiredIndex)]() mutable {
            oldIndex.clear();  // the scan before last, freed here rather than in a frame
            oldPaths.clear();
            std::vector<std::string> found;
            if (!root.empty() && Succeeded(listTree(root, IsPictureName, found, &w->stop))) {
                found.erase(std::remove_if(found.begin(), found.end(),
                                           [](const std::string& path) { return !FitsPathLimit(path); }),
                            found.end());
                w->index.reserve(found.size());
                for (std::size_t i = 0; i < found.size(); ++i) w->index.emplace(found[i], i);
                w->found = std::move(found);
            }
            w->done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No thread: the walk is tried again at a later pick.
        return;
    }
    retiredPaths = {};
    retiredIndex = {};
    walk = std::move(next);
}

void PictureCatalogue::Refresh()
{
    if (library) {
        PollLibrary();
    } else if (!ScanIsCurrent()) {
        Scan();
    }
}

void PictureCatalogue::Adopt(std::vector<std::string> found, std::unordered_map<std::string_view, std::size_t> index)
{
    ++scans;
    const bool changed = !scanned || found != paths;
    scanned = true;
    if (!changed) {
        retiredPaths = std::move(found);
        retiredIndex = std::move(index);
        return;  // the failures noted so far still count
    }
    retiredPaths = std::move(paths);
    retiredIndex = std::move(indexOf);
    paths = std::move(found);
    indexOf = std::move(index);
    failed.assign(paths.size(), false);
    failedCount = 0;
}

bool PictureCatalogue::ScanIsCurrent()
{
    if (!scanned || !stampKnown || stampTooRecent) {
        return false;
    }
    if (access.steadyNow() - scanSteady >= kRescanAfterNanoseconds) {
        return false;
    }
    std::int64_t stamp = 0;
    return Succeeded(access.modifiedTime(folder, stamp)) && stamp == scanStamp;
}

void PictureCatalogue::Scan()
{
    // The stamp first: a change while the folder is listed then shows at the next
    // pick as a different stamp.
    std::int64_t stamp = 0;
    stampKnown = !folder.empty() && Succeeded(access.modifiedTime(folder, stamp));
    // A stamp in the future (another machine's clock) counts as too recent.
    stampTooRecent = stampKnown && stamp > access.wallNow() - kCoarseStampNanoseconds;
    scanSteady = access.steadyNow();
    ++scans;
    std::vector<std::string> found;
    std::vector<std::string> entries;
    if (!folder.empty() && Succeeded(access.list(folder, entries))) {
        const std::string prefix = folder.back() == '/' ? folder : folder + "/";
        for (const std::string& name : entries) {
            if (IsPictureName(name)) {
                std::string path = prefix + name;
                if (FitsPathLimit(path)) found.push_back(std::move(path));
            }
        }
    }
    const bool changed = !scanned || stamp != scanStamp || found != paths;
    scanned = true;
    scanStamp = stamp;
    if (!changed) {
        return;  // the failures noted so far still count
    }
    // A changed folder may hold pictures that load: the failures start again.
    paths = std::move(found);
    indexOf.clear();
    indexOf.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        indexOf.emplace(paths[i], i);
    }
    failed.assign(paths.size(), false);
    failedCount = 0;
}

std::string PictureCatalogue::NextPath(CPictureList& pictures)
{
    Refresh();
    if (paths.empty()) {
        return std::string();
    }
    pictures.SetCount(static_cast<std::int32_t>(paths.size()));
    return paths[static_cast<std::size_t>(pictures.Next())];
}

bool PictureCatalogue::HasLoadablePicture()
{
    Refresh();
    return !NoneLoadable();
}

bool PictureCatalogue::NoteFailed(const std::string& path)
{
    const auto found = indexOf.find(path);
    if (found != indexOf.end() && !failed[found->second]) {
        failed[found->second] = true;
        ++failedCount;
    }
    return failedCount == paths.size();
}

void PictureCatalogue::NoteLoaded()
{
    if (failedCount != 0) {
        std::fill(failed.begin(), failed.end(), false);
        failedCount = 0;
    }
}

}  // namespace kanvo
