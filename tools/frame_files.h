// The names kanvo-render gives its files in the output folder, and the removal of
// a former run's files there: only names it makes itself, never anything else.
#pragma once

#include <string>

namespace kanvo {

// "frame-000100.png" for frame 100: at least six digits.
std::string FrameFileName(long long frame);
// The file that holds the last frame.
inline constexpr const char* kLastFrameName = "last.png";

// True for the names this tool writes into the output folder: a frame file
// ("frame-" with six or more digits, ".png"), last.png, and either of them with
// the ".part" of a write that did not end.
bool IsRenderOutputName(const std::string& name);

// Removes the files of `folder` (not its subfolders, not what a symbolic link
// points to) that have such a name, and returns how many.  Raises ResultError
// naming the file and the reason when one cannot be removed.
int RemoveEarlierFrames(const std::string& folder);

}  // namespace kanvo
