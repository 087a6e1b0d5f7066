#include "os/user_dirs.h"

#include <windows.h>
// After windows.h: the Known Folders' declarations need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include "os/win32/system_error.h"
#include "os/win32/wide.h"

// The user's folders on Windows. The callers pass the application-data folder
// (%APPDATA%) where the XDG rules read XDG_CONFIG_HOME, and the user's profile
// folder (%USERPROFILE%) as the home. The pictures folder is the system's Known
// Folder, which follows a redirection (a folder on a server, a synchronised
// OneDrive folder) wherever the user or the administrator moved it.

namespace kanvo {

namespace {

bool IsAbsolute(const std::string& path)
{
    return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
        (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'));
}

}  // namespace

std::string EnvironmentValue(const char* name)
{
    const std::wstring wideName = Wide(name);
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
        return std::string();
    }
    std::wstring value(size, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    if (got == 0 || got >= size) {
        return std::string();
    }
    value.resize(got);
    return Narrow(value);
}

std::string ConfigHomeFolder(const std::string& xdgConfigHome, const std::string& home)
{
    if (IsAbsolute(xdgConfigHome)) {
        return xdgConfigHome;
    }
    return IsAbsolute(home) ? home + "\\AppData\\Roaming" : std::string();
}

std::string PicturesFolderOfUser(const std::string&, const std::string& home)
{
    // Not verified: a redirected folder on a server that does not answer now is
    // still the user's, and the walk through it finds nothing.
    PWSTR known = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_DONT_VERIFY, nullptr, &known);
    std::string folder;
    if (SUCCEEDED(result) && known != nullptr) {
        try {
            folder = Narrow(known);
        } catch (const ResultError&) {
            folder.clear();
        }
    }
    ::CoTaskMemFree(known);
    if (IsAbsolute(folder)) {
        return folder;
    }
    return IsAbsolute(home) ? home + "\\Pictures" : std::string();
}

HRESULT MakePrivateFolder(const std::string& folder)
{
    // Each missing parent first; a folder made here inherits the protection of
    // its parent, which for the application-data folder is the user's own.
    std::wstring path;
    try {
        path = Wide(folder);
    } catch (const ResultError& error) {
        return error.code();
    }
    for (std::size_t at = 3; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == L'\\' || path[at] == L'/') {
            const std::wstring part = path.substr(0, at);
            if (!::CreateDirectoryW(part.c_str(), nullptr)) {
                const DWORD error = ::GetLastError();
                if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) {
                    return ResultFromWin32(error);
                }
            }
        }
    }
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return ResultFromWin32(::GetLastError());
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kOk : kAccessDenied;
}

}  // namespace kanvo
