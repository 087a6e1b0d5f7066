#include "os/folder.h"

#include <windows.h>

#include "os/win32/system_error.h"
#include "os/win32/wide.h"

namespace kanvo {

HRESULT ListFolder(const std::string& folder, std::vector<std::string>& names)
{
    names.clear();
    std::wstring pattern;
    try {
        pattern = Wide(folder);
    } catch (const ResultError& error) {
        return error.code();
    }
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // An existing empty folder has "." and ".." at least; these mean no folder.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ||
            error == ERROR_INVALID_NAME) {
            return kFileNotFound;
        }
        return ResultFromWin32(error);
    }
    HRESULT result = kOk;
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") {
            names.push_back(Narrow(name));
        }
    } while (::FindNextFileW(search, &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) {
        result = kFail;
    }
    ::FindClose(search);
    return result;
}

HRESULT FolderModifiedTime(const std::string& folder, std::int64_t& nanoseconds)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    try {
        if (!::GetFileAttributesExW(Wide(folder).c_str(), GetFileExInfoStandard, &data)) {
            const DWORD error = ::GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
                ? kFileNotFound
                : ResultFromWin32(error);
        }
    } catch (const ResultError& error) {
        return error.code();
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return kFileNotFound;
    }
    // 100-nanosecond steps since 1601-01-01; 1970 is 11644473600 seconds later.
    constexpr std::uint64_t kStepsFrom1601To1970 = 116444736000000000ull;
    const std::uint64_t steps =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    const std::uint64_t since1970 = steps >= kStepsFrom1601To1970 ? steps - kStepsFrom1601To1970 : 0;
    nanoseconds = static_cast<std::int64_t>(since1970 * 100);  // unsigned: wraps, never overflows
    return kOk;
}

}  // namespace kanvo
