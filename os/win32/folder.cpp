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

HRESULT ListFolderTree(const std::string& root, const std::function<bool(std::string_view name)>& wanted,
                       std::vector<std::string>& files, const std::atomic<bool>* stop)
{
    files.clear();
    std::string base = root;
    while (base.size() > 3 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    std::vector<std::string> pending{base};
    std::vector<std::string> subfolders;
    while (!pending.empty()) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            return kAborted;
        }
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        std::wstring pattern;
        try {
            pattern = Wide(folder);
        } catch (const ResultError& error) {
            if (folder == base) return error.code();
            continue;
        }
        if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
        pattern += L'*';
        WIN32_FIND_DATAW found{};
        const HANDLE search =
            ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) {
            if (folder != base) continue;  // an unreadable subfolder is skipped
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ||
                error == ERROR_INVALID_NAME) {
                return kFileNotFound;
            }
            return ResultFromWin32(error);
        }
        const std::string prefix = (folder.back() == '\\' || folder.back() == '/') ? folder : folder + "\\";
        subfolders.clear();
        do {
            const std::wstring_view wide(found.cFileName);
            if (wide == L"." || wide == L"..") continue;
            // Links and junctions are not followed: none leads out of the tree or round in a loop.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
            std::string name;
            try {
                name = Narrow(wide);
            } catch (const ResultError&) {
                continue;
            }
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                if (name[0] == '.' || (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) continue;
                subfolders.push_back(prefix + name);
            } else if (wanted(name)) {
                files.push_back(prefix + name);
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.push_back(std::move(*it));
    }
    return kOk;
}

}  // namespace kanvo
