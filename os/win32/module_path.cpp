#include "os/module_path.h"

#include <windows.h>

#include <vector>

#include "os/win32/wide.h"

namespace kanvo {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The length of a path's root: "C:\" 3, "\\server\share\" up to the share's
// separator, "\" 1, none 0.
std::size_t RootLength(const std::string& path)
{
    if (path.size() >= 2 && path[1] == ':') {
        return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        std::size_t at = path.find_first_of("\\/", 2);
        if (at != std::string::npos) {
            at = path.find_first_of("\\/", at + 1);
        }
        return at == std::string::npos ? path.size() : at + 1;
    }
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

}  // namespace

std::string ModulePath()
{
    // GetModuleFileNameW truncates silently when the buffer is full, so grow it
    // until the path is shorter; then the long form of every component (an 8.3
    // short name in the path becomes its long name).
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::string();
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        if (buffer.size() >= 32768) {
            return std::string();
        }
        buffer.resize(buffer.size() * 2);
    }
    std::wstring path(buffer.begin(), buffer.end());
    const DWORD longLength = ::GetLongPathNameW(path.c_str(), nullptr, 0);
    if (longLength > 0) {
        std::wstring longPath(longLength, L'\0');
        const DWORD got = ::GetLongPathNameW(path.c_str(), longPath.data(), longLength);
        if (got > 0 && got < longLength) {
            longPath.resize(got);
            path = longPath;
        }
    }
    return Narrow(path);
}

std::string ParentFolder(const std::string& path)
{
    const std::size_t root = RootLength(path);
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos || separator < root) {
        return root > 0 ? path.substr(0, root) : std::string(".");
    }
    return separator + 1 == root ? path.substr(0, root) : path.substr(0, separator);
}

std::string ModuleFolder()
{
    const std::string path = ModulePath();
    return path.empty() ? std::string() : ParentFolder(path);
}

}  // namespace kanvo
