#include "scene/picture_list.h"

#include <algorithm>
#include <chrono>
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

PictureCatalogue::PictureCatalogue(std::string folder, FolderAccess access)
    : folder(std::move(folder)), access(std::move(access))
{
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
            if (IsPictureName(name) && prefix.size() + name.size() <= kMaxPicturePath) {
                found.push_back(prefix + name);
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
    if (!ScanIsCurrent()) {
        Scan();
    }
    if (paths.empty()) {
        return std::string();
    }
    pictures.SetCount(static_cast<std::int32_t>(paths.size()));
    return paths[static_cast<std::size_t>(pictures.Next())];
}

bool PictureCatalogue::HasLoadablePicture()
{
    if (!ScanIsCurrent()) {
        Scan();
    }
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
