#include "os/ini_profile.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "os/module_path.h"
#include "os/win32/system_error.h"
#include "os/win32/wide.h"

// The file side of the INI profile on Windows: reading a whole file and putting
// new contents in place. The usual way is a temporary file beside the old one,
// written and flushed, then swapped in with ReplaceFileW, which keeps the old
// file's attributes and security settings (MoveFileExW for a file that does not
// exist yet); a crash leaves the old or the new file. A folder that takes no new
// file, and a file with several hard links, leave a rewrite in place, which
// writes the old bytes back if it fails.
// The replaceable calls of FileCalls are POSIX descriptors' and are not used here.

namespace kanvo {

namespace {

// Closes a handle at the end of its scope.
class Handle {
public:
    explicit Handle(HANDLE handle) noexcept : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const noexcept { return handle_; }
    bool Valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    // Closes now; false when the close failed.
    bool Close() noexcept
    {
        const bool closed = handle_ == INVALID_HANDLE_VALUE || ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

[[noreturn]] void ThrowTooLarge(const std::string& path)
{
    throw ResultError(kInvalidData,
                      "INI file '" + path + "' is larger than " + std::to_string(kMaxIniFileBytes) + " bytes");
}

// Reads the whole open file; false with the error number in *error on failure.
bool ReadAll(HANDLE file, const std::string& path, std::string* bytes, DWORD* error)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        *error = ::GetLastError();
        return false;
    }
    if (static_cast<std::uint64_t>(size.QuadPart) > kMaxIniFileBytes) {
        ThrowTooLarge(path);
    }
    bytes->resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes->size()) {
        DWORD got = 0;
        if (!::ReadFile(file, bytes->data() + done, static_cast<DWORD>(bytes->size() - done), &got, nullptr)) {
            *error = ::GetLastError();
            return false;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    bytes->resize(done);
    return true;
}

bool WriteAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD done = 0;
        if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) || done == 0) {
            return false;
        }
        bytes.remove_prefix(done);
    }
    return true;
}

// Refuses what is not an ordinary file: a folder, a device, a pipe. Returns the
// file's information.
BY_HANDLE_FILE_INFORMATION RequireDiskFile(HANDLE file, const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info)) {
        throw ResultError(kAccessDenied, "'" + path + "' is a device or a pipe, not a regular file");
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw ResultError(kAccessDenied, "'" + path + "' is a folder, not a regular file");
    }
    return info;
}

// Writes bytes into a new temporary file beside target and puts it in target's
// place. Returns false, having changed nothing, when the folder takes no new file.
bool ReplaceAtomically(const std::wstring& target, const std::string& path, std::string_view bytes, bool exists)
{
    static std::atomic<unsigned> serial{0};
    std::wstring temporary;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t suffix[48];
        std::swprintf(suffix, 48, L".%lu.%u.tmp", static_cast<unsigned long>(::GetCurrentProcessId()),
                      serial.fetch_add(1));
        temporary = target + suffix;
        created = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (created == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            if (exists && error == ERROR_ACCESS_DENIED) {
                return false;
            }
            ThrowWin32Error(error, "cannot create a temporary file in", ParentFolder(path));
        }
    }
    if (created == INVALID_HANDLE_VALUE) {
        ThrowWin32Error(ERROR_FILE_EXISTS, "cannot create a temporary file in", ParentFolder(path));
    }
    Handle file(created);
    DWORD error = 0;
    std::string step;
    if (!WriteAll(file.Get(), bytes)) {
        error = ::GetLastError();
        step = "cannot write";
    } else if (!::FlushFileBuffers(file.Get())) {
        error = ::GetLastError();
        step = "cannot flush";
    }
    if (!file.Close() && error == 0) {
        error = ::GetLastError();
        step = "cannot close";
    }
    if (error == 0) {
        // The temporary attribute only served the writing.
        ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        const bool replaced = exists ? ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                                     : ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        if (!replaced) {
            error = ::GetLastError();
            step = "cannot put the new file in place of";
        }
    }
    if (error != 0) {
        ::DeleteFileW(temporary.c_str());
        ThrowWin32Error(error, step, path);
    }
    return true;
}

void RewriteInPlace(const std::wstring& target, const std::string& path, std::string_view bytes)
{
    Handle file(::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        ThrowWin32Error(::GetLastError(), "cannot write", path);
    }
    RequireDiskFile(file.Get(), path);
    std::string old;
    DWORD error = 0;
    if (!ReadAll(file.Get(), path, &old, &error)) {
        ThrowWin32Error(error, "cannot read", path);
    }
    const auto writeFrom = [&](std::string_view content) {
        LARGE_INTEGER zero{};
        return ::SetFilePointerEx(file.Get(), zero, nullptr, FILE_BEGIN) && WriteAll(file.Get(), content) &&
            ::SetEndOfFile(file.Get()) && ::FlushFileBuffers(file.Get());
    };
    if (!writeFrom(bytes)) {
        error = ::GetLastError();
        writeFrom(old);
        ThrowWin32Error(error, "cannot write", path);
    }
    if (!file.Close()) {
        ThrowWin32Error(::GetLastError(), "cannot close", path);
    }
}

}  // namespace

IniProfile IniProfile::ReadFile(const std::string& path)
{
    const std::wstring name = Wide(path);
    Handle file(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return IniProfile();
        }
        ThrowWin32Error(error, "cannot open INI file", path);
    }
    RequireDiskFile(file.Get(), path);
    std::string bytes;
    DWORD error = 0;
    if (!ReadAll(file.Get(), path, &bytes, &error)) {
        ThrowWin32Error(error, "cannot read INI file", path);
    }
    try {
        return Adopt(std::move(bytes));
    } catch (const ResultError& e) {
        throw ResultError(e.code(), "INI file '" + path + "': " + e.what());
    }
}

void WriteFileContents(const std::string& path, std::string_view bytes, const FileCalls&)
{
    if (path.empty()) {
        throw ResultError(kInvalidArg, "cannot write a file with an empty path");
    }
    const std::wstring target = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            ThrowWin32Error(error, "cannot write", path);
        }
        ReplaceAtomically(target, path, bytes, false);
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw ResultError(kAccessDenied, "'" + path + "' is a folder, not a regular file");
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw ResultError(kAccessDenied, "'" + path + "' is read-only; it is left as it was");
    }
    DWORD links = 1;
    {
        // Whether this process may write the file is the system's answer to this open.
        Handle probe(::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.Valid()) {
            ThrowWin32Error(::GetLastError(), "cannot write", path);
        }
        links = RequireDiskFile(probe.Get(), path).nNumberOfLinks;
    }
    // A file of several names is rewritten in place, so that every name sees the
    // new content (a replacement would give only this name a new file).
    if (links > 1 || !ReplaceAtomically(target, path, bytes, true)) {
        RewriteInPlace(target, path, bytes);
    }
}

}  // namespace kanvo
