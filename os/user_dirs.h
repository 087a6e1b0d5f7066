// The user's folders after the XDG base-directory and user-directory conventions:
// where an installed program keeps its settings and where the user's pictures are.
#pragma once

#include <string>

#include "core/result.h"

namespace kanvo {

// The value of an environment variable, empty when it is not set.
std::string EnvironmentValue(const char* name);

// The settings base folder: `xdgConfigHome` when it is an absolute path, else
// `home` + "/.config"; empty when neither gives an absolute path.
std::string ConfigHomeFolder(const std::string& xdgConfigHome, const std::string& home);

// The user's pictures folder: XDG_PICTURES_DIR from `configHome`/user-dirs.dirs
// when it names "$HOME/..." or an absolute path, else `home` + "/Pictures".  The
// file is only read, never run as a script.  Empty when `home` is not absolute
// and the file gives nothing.  On Windows: the Pictures Known Folder, wherever it
// was redirected, else `home` + "\\Pictures".
std::string PicturesFolderOfUser(const std::string& configHome, const std::string& home);

// Creates `folder` and its missing parents, each new one with mode 0700.  kOk when
// it exists as a folder afterwards; the failure's code otherwise.
HRESULT MakePrivateFolder(const std::string& folder);

}  // namespace kanvo
