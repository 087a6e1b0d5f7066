#include "os/diagnostics.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

#include "core/printable_text.h"
#include "os/win32/system_error.h"
#include "os/win32/wide.h"

// Diagnostics on Windows. A screen saver started by the system has no console,
// so standard error (still written, for a run from a terminal or a test) reaches
// nobody: every line also goes to the debugger output, for a debugger or a
// debug-output viewer, and to %LOCALAPPDATA%\Kanvo\kanvo.log, a UTF-8 file
// (with a byte-order mark, so that Notepad shows Japanese folder names) that
// the user can open or send. The file is opened, appended to and closed for each
// line, so several processes (a preview and a settings run) can share it and
// nothing stays open; it is kept below kDiagnosticLogLimit by moving a full file
// to kanvo.log.1.

namespace kanvo {

namespace {

std::mutex& LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

// %LOCALAPPDATA%\Kanvo, or empty when the variable names no absolute folder.
std::wstring LogFolder()
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return std::wstring();
    }
    std::wstring folder(buffer, length);
    const bool absolute = (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
        folder.rfind(L"\\\\", 0) == 0;
    if (!absolute) {
        return std::wstring();
    }
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    return folder + L"\\Kanvo";
}

// "2026-12-25 17:30:01 [1234] ", the local time and the process.
std::string LinePrefix()
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%04u-%02u-%02u %02u:%02u:%02u [%lu] ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, static_cast<unsigned long>(::GetCurrentProcessId()));
    return prefix;
}

// The lines of `text`, each printable and ending in CR LF; an empty text gives
// none.
std::string Lines(std::string_view text)
{
    std::string lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines += PrintableText(line);
        lines += "\r\n";
    }
    return lines;
}

class LogFile {
public:
    explicit LogFile(const std::wstring& path)
        : handle(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~LogFile()
    {
        if (Open()) ::CloseHandle(handle);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool Open() const noexcept { return handle != INVALID_HANDLE_VALUE; }
    bool Size(std::uint64_t* size) const noexcept
    {
        LARGE_INTEGER value;
        if (!::GetFileSizeEx(handle, &value)) return false;
        *size = static_cast<std::uint64_t>(value.QuadPart);
        return true;
    }
    bool Append(std::string_view bytes) const noexcept
    {
        DWORD written = 0;
        return ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
    }

private:
    HANDLE handle;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Appends `lines` to the log, moving a file that would grow past the limit
// aside first. False (with the system's error) when the log cannot be written.
bool AppendToLog(const std::wstring& folder, std::string lines, DWORD* error)
{
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        *error = ::GetLastError();
        return false;
    }
    const std::wstring path = folder + L"\\kanvo.log";
    // A text longer than a whole file is cut (at a character) to what fits.
    const std::size_t room = static_cast<std::size_t>(kDiagnosticLogLimit) - kByteOrderMark.size();
    if (lines.size() > room) {
        std::size_t cut = room - 2;
        while (cut > 0 && (static_cast<unsigned char>(lines[cut]) & 0xC0) == 0x80) --cut;
        lines.resize(cut);
        lines += "\r\n";
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const LogFile file(path);
        std::uint64_t size = 0;
        if (!file.Open() || !file.Size(&size)) {
            *error = ::GetLastError();
            return false;
        }
        if (size > 0 && size + lines.size() > kDiagnosticLogLimit && attempt == 0) {
            // Full: kept as kanvo.log.1 (the earlier one goes), and a new file
            // begun. Another process may have moved it already; then the new
            // file is simply appended to.
            const std::wstring kept = path + L".1";
            ::MoveFileExW(path.c_str(), kept.c_str(), MOVEFILE_REPLACE_EXISTING);
            continue;
        }
        const bool written = (size > 0 || file.Append(kByteOrderMark)) && file.Append(lines);
        if (!written) *error = ::GetLastError();
        return written;
    }
    return false;
}

}  // namespace

void WriteDiagnostic(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    try {
        const std::string lines = Lines(text);
        if (lines.empty()) {
            return;
        }
        ::OutputDebugStringW(Wide(lines).c_str());

        std::string logged;
        const std::string prefix = LinePrefix();
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find("\r\n", at) + 2;
            logged += prefix;
            logged.append(lines, at, end - at);
            at = end;
        }
        const std::lock_guard<std::mutex> lock(LogMutex());
        const std::wstring folder = LogFolder();
        DWORD error = 0;
        static bool reported = false;
        if (!folder.empty() && !AppendToLog(folder, std::move(logged), &error) && !reported) {
            // Said once, where a developer looks; the saver goes on without it.
            reported = true;
            const std::string why =
                "kanvo: the log file '" + Narrow(folder) + "\\kanvo.log' cannot be written: " + SystemMessage(error);
            ::OutputDebugStringW(Wide(PrintableText(why) + "\r\n").c_str());
        }
    } catch (...) {
        // Out of memory, or the lock not to be had: the line is left out, and
        // the run goes on.
    }
}

std::string DiagnosticLogPath()
{
    const std::wstring folder = LogFolder();
    return folder.empty() ? std::string() : Narrow(folder + L"\\kanvo.log");
}

}  // namespace kanvo
