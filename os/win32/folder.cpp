#include "os/folder.h"

#include <windows.h>

#include <cstdint>
#include <set>
#include <utility>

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

std::size_t MaxPathLength()
{
    // RtlAreLongPathsEnabled (from Windows 10, version 1607) answers for this
    // process: true only when its manifest declares longPathAware and the system's
    // switch allows long paths. Without it, or on older systems, paths end at
    // MAX_PATH, which counts the terminating zero.
    static const std::size_t limit = [] {
        using LongPathsEnabled = BOOLEAN(WINAPI*)();
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        const auto enabled = ntdll == nullptr ? nullptr
                                              : reinterpret_cast<LongPathsEnabled>(reinterpret_cast<void (*)()>(
                                                    ::GetProcAddress(ntdll, "RtlAreLongPathsEnabled")));
        return enabled != nullptr && enabled() ? std::size_t{32767 - 1} : std::size_t{MAX_PATH - 1};
    }();
    return limit;
}

std::size_t PathLength(std::string_view path)
{
    // One UTF-16 unit for each UTF-8 sequence, two for a four-byte one (a
    // character past U+FFFF, a surrogate pair); continuation bytes count nothing.
    std::size_t units = 0;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

namespace {

// A file's identity: its volume and its number on the volume.
struct FileId {
    DWORD volume = 0;
    std::uint64_t index = 0;
    bool operator<(const FileId& other) const noexcept
    {
        return volume != other.volume ? volume < other.volume : index < other.index;
    }
};

// What the walk learns of an entry by opening it (links followed): its identity
// and its final path, with every link and junction on the way resolved.
struct OpenedEntry {
    bool opened = false;
    FileId id;
    std::wstring finalPath;  // empty when the system does not give one
};

OpenedEntry OpenEntry(const std::wstring& path)
{
    OpenedEntry entry;
    // No access asked for: only the entry's information is read, and a file kept
    // in the cloud is not fetched for it.
    const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return entry;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info)) {
        entry.opened = true;
        entry.id = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
        std::wstring buffer(MAX_PATH, L'\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (length == 0) break;
            if (length < buffer.size()) {
                buffer.resize(length);
                entry.finalPath = std::move(buffer);
                break;
            }
            buffer.assign(length, L'\0');  // the size needed, with the terminating zero
        }
    }
    ::CloseHandle(handle);
    return entry;
}

bool SameUnits(std::wstring_view a, std::wstring_view b)
{
    // Names on Windows match without regard to case.
    return a.size() == b.size() &&
        ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
        CSTR_EQUAL;
}

// Whether `path` (a final path) is `root` (a final path) or lies inside it.
bool Inside(const std::wstring& root, const std::wstring& path)
{
    if (root.empty() || path.size() < root.size() || !SameUnits(std::wstring_view(path).substr(0, root.size()), root)) {
        return false;
    }
    return path.size() == root.size() || root.back() == L'\\' || path[root.size()] == L'\\';
}

// Whether an entry with these attributes may lead elsewhere: a reparse point of
// the kind that names another file (a junction, a symbolic link), or one whose
// kind the system does not say (Wine's symbolic links). A reparse point of
// another kind (a file kept in the cloud by a synchronising client, a
// deduplicated file) is the entry itself.
bool MayLeadElsewhere(const WIN32_FIND_DATAW& found)
{
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (found.dwReserved0 == 0 || IsReparseTagNameSurrogate(found.dwReserved0));
}

HRESULT RootFailure(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ||
            error == ERROR_INVALID_NAME
        ? kFileNotFound
        : ResultFromWin32(error);
}

}  // namespace

HRESULT ListFolderTree(const std::string& root, const std::function<bool(std::string_view name)>& wanted,
                       std::vector<std::string>& files, const std::atomic<bool>* stop)
{
    files.clear();
    std::string base = root;
    while (base.size() > 3 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    std::wstring wideBase;
    try {
        wideBase = Wide(base);
    } catch (const ResultError& error) {
        return error.code();
    }
    const DWORD rootAttributes = ::GetFileAttributesW(wideBase.c_str());
    if (rootAttributes == INVALID_FILE_ATTRIBUTES) {
        return RootFailure(::GetLastError());
    }
    if ((rootAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return kFileNotFound;
    }
    // The root as the system resolves it (it may itself be a link, as a redirected
    // or synchronised Pictures folder may be): a link is followed only to a place
    // inside it. Without a final path no link is followed.
    const OpenedEntry rootEntry = OpenEntry(wideBase);
    std::set<FileId> seen;
    if (rootEntry.opened) seen.insert(rootEntry.id);

    // Folders still to read, depth first; each one's files come before its
    // subfolders' so that a folder's pictures stay together.
    std::vector<std::string> pending{base};
    std::vector<std::string> subfolders;
    bool first = true;
    while (!pending.empty()) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            return kAborted;
        }
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        const bool isRoot = std::exchange(first, false);
        std::wstring folderWide;
        try {
            folderWide = Wide(folder);
        } catch (const ResultError&) {
            continue;
        }
        std::wstring pattern = folderWide;
        if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
        const std::wstring widePrefix = pattern;
        pattern += L'*';
        WIN32_FIND_DATAW found{};
        const HANDLE search =
            ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) {
            if (isRoot) return RootFailure(::GetLastError());
            continue;  // an unreadable subfolder is skipped
        }
        const std::string prefix = (folder.back() == '\\' || folder.back() == '/') ? folder : folder + "\\";
        subfolders.clear();
        do {
            const std::wstring_view wide(found.cFileName);
            if (wide == L"." || wide == L"..") continue;
            const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (directory &&
                (wide.front() == L'.' ||
                 (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0)) {
                continue;
            }
            std::string name;
            try {
                name = Narrow(wide);
            } catch (const ResultError&) {
                continue;
            }
            if (!directory && !wanted(name)) continue;
            const bool link = MayLeadElsewhere(found);
            if (directory || link) {
                const OpenedEntry entry = OpenEntry(widePrefix + std::wstring(wide));
                if (!entry.opened) continue;  // gone, or a dangling link
                if (link && !Inside(rootEntry.finalPath, entry.finalPath)) continue;
                if (directory && !seen.insert(entry.id).second) continue;  // read already
            }
            (directory ? subfolders : files).push_back(prefix + name);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        // Reversed onto the stack, so they are read in the order they were listed.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.push_back(std::move(*it));
    }
    return kOk;
}

}  // namespace kanvo
