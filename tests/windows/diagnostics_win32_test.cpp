// The saver's diagnostics on Windows: the log file in the local application-data
// folder, its bound, a log that cannot be written, and the debugger output.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "os/diagnostics.h"
#include "os/win32/wide.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

const std::string kByteOrderMark = "\xEF\xBB\xBF";

// %LOCALAPPDATA% pointed at a folder of the test's own, and back at the end.
class LocalAppData {
public:
    explicit LocalAppData(const std::wstring& value)
    {
        wchar_t buffer[MAX_PATH];
        const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
        had = length > 0 && length < MAX_PATH;
        if (had) saved.assign(buffer, length);
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", value.empty() ? nullptr : value.c_str());
    }
    ~LocalAppData() { ::SetEnvironmentVariableW(L"LOCALAPPDATA", had ? saved.c_str() : nullptr); }
    LocalAppData(const LocalAppData&) = delete;
    LocalAppData& operator=(const LocalAppData&) = delete;

private:
    bool had = false;
    std::wstring saved;
};

std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a log file without its byte-order mark, each with its CR LF cut.
std::vector<std::string> LogLines(const std::filesystem::path& path)
{
    std::string text = Read(path);
    if (text.rfind(kByteOrderMark, 0) == 0) text.erase(0, kByteOrderMark.size());
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(Win32DiagnosticsTest, LinesGoToTheLogFileWithTimeAndProcess)
{
    const test::TempDir temp;
    const LocalAppData local(temp.Path().wstring());
    const std::filesystem::path log = temp.Path() / "Kanvo" / "kanvo.log";
    EXPECT_EQ(DiagnosticLogPath(), Narrow(log.wstring()));

    // Written with either line end, a line in two, a control character and a
    // Japanese folder name.
    WriteDiagnosticF("kanvo: skipping a picture: '%s'\n", "C:\\\xE5\x86\x99\xE7\x9C\x9F\\a.jpg");
    WriteDiagnostic("ERROR:the frame\x1b[2J was not drawn\r\n");
    WriteDiagnostic("kanvo: first\nsecond");

    const std::string text = Read(log);
    EXPECT_EQ(text.rfind(kByteOrderMark, 0), 0u) << "a new log starts with the UTF-8 byte-order mark";
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_EQ(lines.size(), 4u) << text;
    const std::string prefix =
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[)" + std::to_string(::GetCurrentProcessId()) + R"(\] )";
    const char* const bodies[] = {
        R"(kanvo: skipping a picture: 'C:\\写真\\a\.jpg')",
        R"(ERROR:the frame\\x1b\[2J was not drawn)",
        "kanvo: first",
        "second",
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(prefix + bodies[i]))) << lines[i];
    }
}

TEST(Win32DiagnosticsTest, TheLogStaysWithinItsBoundAndKeepsThePreviousFile)
{
    const test::TempDir temp;
    const LocalAppData local(temp.Path().wstring());
    const std::filesystem::path folder = temp.Path() / "Kanvo";
    // Numbered lines of about 1 KiB, until the log has been moved aside twice.
    const std::string filler(1000, 'x');
    const int count = static_cast<int>(kDiagnosticLogLimit / 1000) * 2 + 50;
    for (int i = 0; i < count; ++i) {
        WriteDiagnosticF("kanvo: line %05d %s\n", i, filler.c_str());
    }
    const std::uintmax_t size = std::filesystem::file_size(folder / "kanvo.log");
    const std::uintmax_t keptSize = std::filesystem::file_size(folder / "kanvo.log.1");
    EXPECT_LE(size, kDiagnosticLogLimit);
    EXPECT_LE(keptSize, kDiagnosticLogLimit);
    EXPECT_GT(keptSize, kDiagnosticLogLimit - 1100) << "a file is moved aside only when the next line does not fit";
    EXPECT_FALSE(std::filesystem::exists(folder / "kanvo.log.2"));

    // The newest lines, in order and none lost between the two files.
    std::vector<std::string> lines = LogLines(folder / "kanvo.log.1");
    const std::vector<std::string> current = LogLines(folder / "kanvo.log");
    EXPECT_EQ(Read(folder / "kanvo.log").rfind(kByteOrderMark, 0), 0u);
    lines.insert(lines.end(), current.begin(), current.end());
    ASSERT_FALSE(lines.empty());
    const std::regex numbered(R"(.*\] kanvo: line (\d{5}) x{1000})");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines.front(), match, numbered)) << lines.front().substr(0, 80);
    const int first = std::stoi(match[1]);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(std::regex_match(lines[i], match, numbered)) << i << ": " << lines[i].substr(0, 80);
        ASSERT_EQ(std::stoi(match[1]), first + static_cast<int>(i));
    }
    EXPECT_EQ(first + static_cast<int>(lines.size()), count);
}

TEST(Win32DiagnosticsTest, ALogThatCannotBeWrittenIsLeftOut)
{
    const test::TempDir temp;
    {
        // No application-data folder at all, or one that is not absolute.
        const LocalAppData none(L"");
        EXPECT_EQ(DiagnosticLogPath(), "");
        WriteDiagnostic("kanvo: nowhere to log\n");
        const LocalAppData relative(L"relative\\folder");
        EXPECT_EQ(DiagnosticLogPath(), "");
        WriteDiagnostic("kanvo: nowhere to log\n");
    }
    {
        // "Kanvo" is a file, not a folder.
        const LocalAppData local(temp.Path().wstring());
        std::ofstream(temp.Path() / "Kanvo") << "not a folder";
        WriteDiagnostic("kanvo: the folder is a file\n");
        EXPECT_EQ(Read(temp.Path() / "Kanvo"), "not a folder");
    }
    {
        // The log held by another program that shares nothing: the line is left
        // out, the call comes back at once, and the next line is logged again.
        const test::TempDir other;
        const LocalAppData local(other.Path().wstring());
        WriteDiagnostic("kanvo: before\n");
        const std::wstring log = (other.Path() / "Kanvo" / "kanvo.log").wstring();
        const HANDLE held = ::CreateFileW(log.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        WriteDiagnostic("kanvo: while held\n");
        ::CloseHandle(held);
        WriteDiagnostic("kanvo: after\n");
        const std::vector<std::string> lines = LogLines(log);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find("kanvo: before"), std::string::npos);
        EXPECT_NE(lines[1].find("kanvo: after"), std::string::npos);
    }
}

// The child's part of the next test: its lines, written while a debugger (the
// parent) watches.
constexpr wchar_t kChildVariable[] = L"KANVO_DIAGNOSTICS_DEBUGGEE";

TEST(Win32DiagnosticsTest, LinesReachTheDebugger)
{
    if (::GetEnvironmentVariableW(kChildVariable, nullptr, 0) != 0) {
        WriteDiagnostic("kanvo: for the debugger \xE5\x86\x99\xE7\x9C\x9F\n");
        WriteDiagnostic("ERROR:a frame\r\n");
        return;
    }
    // This test program once more, as a process this one debugs, running only
    // this test with the variable set (and a log folder of its own).
    const test::TempDir temp;
    const LocalAppData local(temp.Path().wstring());
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=Win32DiagnosticsTest.LinesReachTheDebugger";
    ::SetEnvironmentVariableW(kChildVariable, L"1");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                                          nullptr, nullptr, &startup, &process);
    ::SetEnvironmentVariableW(kChildVariable, nullptr);
    ASSERT_TRUE(started) << ::GetLastError();

    std::vector<std::wstring> strings;
    bool ended = false;
    while (!ended) {
        DEBUG_EVENT event{};
        if (!::WaitForDebugEvent(&event, 60000)) {
            ::TerminateProcess(process.hProcess, 1);
            ADD_FAILURE() << "the child sent nothing for 60 s";
            break;
        }
        DWORD answer = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case OUTPUT_DEBUG_STRING_EVENT: {
                const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
                const std::size_t unit = info.fUnicode ? 2 : 1;
                std::vector<char> bytes(info.nDebugStringLength * unit);
                SIZE_T read = 0;
                if (::ReadProcessMemory(process.hProcess, info.lpDebugStringData, bytes.data(), bytes.size(), &read)) {
                    if (info.fUnicode) {
                        strings.emplace_back(reinterpret_cast<const wchar_t*>(bytes.data()), read / 2);
                    } else {
                        // The system's conversion of a wide string for a debugger
                        // that reads the narrow form: back with the same code page.
                        const int length =
                            ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(read), nullptr, 0);
                        std::wstring wide(static_cast<std::size_t>(length), L'\0');
                        ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(read), wide.data(), length);
                        strings.push_back(wide);
                    }
                    while (!strings.back().empty() && strings.back().back() == L'\0') strings.back().pop_back();
                }
                break;
            }
            case EXCEPTION_DEBUG_EVENT:
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                    answer = DBG_EXCEPTION_NOT_HANDLED;
                }
                break;
            case CREATE_PROCESS_DEBUG_EVENT:
                if (event.u.CreateProcessInfo.hFile != nullptr) ::CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile != nullptr) ::CloseHandle(event.u.LoadDll.hFile);
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                ended = true;
                break;
            default:
                break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, answer);
    }
    DWORD code = 1;
    ::WaitForSingleObject(process.hProcess, 10000);
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u);

    // Ours among whatever else the runtime says: both lines whole, each with
    // CR LF; the Japanese name survives where the debugger reads wide strings.
    std::vector<std::wstring> ours;
    for (const std::wstring& text : strings) {
        if (text.rfind(L"kanvo: ", 0) == 0 || text.rfind(L"ERROR:", 0) == 0) ours.push_back(text);
    }
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours[0].rfind(L"kanvo: for the debugger ", 0), 0u);
    EXPECT_EQ(ours[0].substr(ours[0].size() - 2), L"\r\n");
    EXPECT_EQ(ours[1], L"ERROR:a frame\r\n");
    // And the child's log, in the folder it was given.
    EXPECT_EQ(LogLines(temp.Path() / "Kanvo" / "kanvo.log").size(), 2u);
}

}  // namespace
}  // namespace kanvo
