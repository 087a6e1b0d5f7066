// The full path of the running module: on this platform the executable, read from
// the process's own link /proc/self/exe, so symbolic links are resolved.
#pragma once

#include <string>

namespace kanvo {

// The module's absolute path, or the empty string when the system cannot tell it.
std::string ModulePath();

// The folder part of a path: everything before its last '/' ("/opt/kanvo/x.ini"
// gives "/opt/kanvo", "/x" gives "/"), or "." for a name without a folder.
std::string ParentFolder(const std::string& path);

// The folder that holds the module ("/opt/kanvo/kanvo" gives "/opt/kanvo"), or the
// empty string when the module path is unknown.
std::string ModuleFolder();

}  // namespace kanvo
