/*
 * Makes the file names of numbered frames, recognises names of that pattern, and clears a folder
 * of the regular files that bear them. FrameFileName and IsRenderOutputName must stay in step: a
 * name the first makes and the second rejects would survive RemoveEarlierFrames. Removal lists its
 * matches completely before it deletes the first.
 */
#include "tools/frame_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/result.h"

namespace kanvo {

std::string FrameFileName(long long frame)
{
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06lld.png", frame);
    return name;
}

bool IsRenderOutputName(const std::string& name)
{
    std::string base = name;
    const std::string part = ".part";
    if (base.size() > part.size() && base.compare(base.size() - part.size(), part.size(), part) == 0) {
        base.resize(base.size() - part.size());
    }
    if (base == kLastFrameName) return true;
    const std::string prefix = "frame-";
    const std::string suffix = ".png";
    // The shortest frame name has 6 + 6 + 4 = 16 characters: frame-000100.png passes,
    // frame-100.png with 13 does not.
    if (base.size() < prefix.size() + 6 + suffix.size() || base.compare(0, prefix.size(), prefix) != 0 ||
        base.compare(base.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < base.size() - suffix.size(); ++i) {
        if (base[i] < '0' || base[i] > '9') return false;
    }
    return true;
}

int RemoveEarlierFrames(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        // A link with such a name is not one of these files: left alone, as is its target.
        if (it->symlink_status(statusError).type() == fs::file_type::regular &&
            IsRenderOutputName(it->path().filename().string())) {
            doomed.push_back(it->path());
        }
    }
    // A failed open or step ends the loop with the error set, so an unreadable folder raises
    // before a file is removed.
    if (error) {
        throw ResultError(kAccessDenied, "cannot read the folder '" + folder + "': " + error.message());
    }
    for (const fs::path& path : doomed) {
        // A file that is already gone gives false with no error, which is not taken as a failure.
        if (!fs::remove(path, error) && error) {
            throw ResultError(kAccessDenied,
                              "cannot remove the earlier frame '" + path.string() + "': " + error.message());
        }
    }
    return static_cast<int>(doomed.size());
}

}  // namespace kanvo
