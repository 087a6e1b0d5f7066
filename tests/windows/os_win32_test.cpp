// The Windows back ends of os/ and picture/, run under the Windows build.
#include <windows.h>
#include <winioctl.h>
// The system's profile macro of the same name as ours.
#undef WriteProfileString

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "core/result.h"
#include "os/folder.h"
#include "os/ini_profile.h"
#include "os/module_path.h"
#include "os/ticks.h"
#include "os/win32/wide.h"
#include "picture/picture_file.h"
#include "scene/picture_list.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

// A folder and a picture name in Japanese, as UTF-8.
const std::string kJapaneseFolder = "\xE5\x86\x99\xE7\x9C\x9F";                // 写真
const std::string kJapaneseName = "\xE5\xAF\x8C\xE5\xA3\xAB\xE5\xB1\xB1.jpg";  // 富士山.jpg

std::string Utf8Path(const test::TempDir& temp) { return Narrow(temp.Path().wstring()); }

void WriteWide(const std::string& path, const std::string& bytes)
{
    std::ofstream out(std::filesystem::path(Wide(path)), std::ios::binary);
    out << bytes;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// n kanji (U+6F22 and on), as UTF-8.
std::string Kanji(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        const unsigned c = 0x6F22 + static_cast<unsigned>(i % 64);
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

void MakeFolder(const std::string& path) { ASSERT_TRUE(::CreateDirectoryW(Wide(path).c_str(), nullptr)) << path; }

// The host system's path of a Windows path under Wine; empty elsewhere.
std::string HostPath(const std::string& path)
{
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixName == nullptr ? nullptr : unixName(Wide(path).c_str());
    const std::string host = name == nullptr ? std::string() : std::string(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return host;
}

// A call of the host's kernel with two arguments (Linux under Wine, x86-64):
// its result, negative on failure.
long HostCall([[maybe_unused]] long number, [[maybe_unused]] const char* first, [[maybe_unused]] const char* second)
{
#if defined(__x86_64__)
    long result = -1;
    __asm__ volatile("syscall" : "=a"(result) : "a"(number), "D"(first), "S"(second) : "rcx", "r11", "memory");
    return result;
#else
    return -1;
#endif
}

// Junctions that a test makes, removed before its temporary folder, whose
// removal would otherwise follow them (round in the loop, or out of the tree).
//
// A junction is made as "mklink /j" makes one. Wine 8 makes none
// (FSCTL_SET_REPARSE_POINT is not supported, CreateSymbolicLinkW does nothing,
// and RemoveDirectoryW on a link removes its target): there a symbolic link of
// the host, made and removed by the host's own calls, takes its place, and Wine
// reports it as a reparse point that leads to its target.
class Junctions {
public:
    Junctions() = default;
    Junctions(const Junctions&) = delete;
    Junctions& operator=(const Junctions&) = delete;
    ~Junctions()
    {
        constexpr long kLinuxUnlink = 87;
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            if (it->second) {
                HostCall(kLinuxUnlink, HostPath(it->first).c_str(), nullptr);
            } else {
                ::RemoveDirectoryW(Wide(it->first).c_str());  // the junction, not its target
            }
        }
    }

    void Make(const std::string& link, const std::string& target)
    {
        MakeFolder(link);
        const std::wstring substitute = L"\\??\\" + Wide(target);
        const std::wstring print = Wide(target);
        // REPARSE_DATA_BUFFER's mount-point form: tag, data length, a reserved
        // word, the offsets and lengths (in bytes) of the two names, the names.
        const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
        std::vector<char> buffer(16 + names);
        const auto put16 = [&](std::size_t at, std::size_t value) {
            const auto word = static_cast<WORD>(value);
            std::memcpy(buffer.data() + at, &word, 2);
        };
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        std::memcpy(buffer.data(), &tag, 4);
        put16(4, buffer.size() - 8);
        put16(8, 0);
        put16(10, substitute.size() * sizeof(wchar_t));
        put16(12, (substitute.size() + 1) * sizeof(wchar_t));
        put16(14, print.size() * sizeof(wchar_t));
        std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
        std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                    (print.size() + 1) * sizeof(wchar_t));
        const HANDLE folder = ::CreateFileW(Wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        ASSERT_NE(folder, INVALID_HANDLE_VALUE) << link;
        DWORD returned = 0;
        const bool made = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                            static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
        ::CloseHandle(folder);
        if (made) {
            made_.emplace_back(link, false);
        } else {
            ASSERT_TRUE(::RemoveDirectoryW(Wide(link).c_str()));
            constexpr long kLinuxSymlink = 88;
            const std::string from = HostPath(target);
            const std::string to = HostPath(link);
            ASSERT_FALSE(from.empty() || to.empty()) << "no junction at " << link;
            ASSERT_EQ(HostCall(kLinuxSymlink, from.c_str(), to.c_str()), 0) << "no link at " << to;
            made_.emplace_back(link, true);
        }
        ASSERT_NE(::GetFileAttributesW(Wide(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << link;
    }

private:
    std::vector<std::pair<std::string, bool>> made_;  // path, made on the host
};

TEST(Win32OsTest, FolderListingAndFilesWithJapaneseNames)
{
    const test::TempDir temp;
    const std::string folder = Utf8Path(temp) + "\\" + kJapaneseFolder;
    ASSERT_TRUE(::CreateDirectoryW(Wide(folder).c_str(), nullptr));
    WriteWide(folder + "\\" + kJapaneseName, "picture bytes");
    WriteWide(folder + "\\b.png", "x");
    std::vector<std::string> names;
    ASSERT_EQ(ListFolder(folder, names), kOk);
    EXPECT_EQ(Sorted(names), Sorted({kJapaneseName, "b.png"}));
    // The name opens through the picture reader's wide open.
    PictureFile file(folder + "/" + kJapaneseName);
    EXPECT_EQ(file.Size(), 13);
    EXPECT_EQ(ListFolder(folder + "\\missing", names), kFileNotFound);
    EXPECT_EQ(ListFolder(folder + "\\b.png", names), kFileNotFound);
    EXPECT_THROW(PictureFile{folder + "\\missing.jpg"}, ResultError);
    EXPECT_THROW(PictureFile{folder}, ResultError);
}

TEST(Win32OsTest, IniFileBesideAJapaneseNameIsReplacedWhole)
{
    const test::TempDir temp;
    const std::string ini = Utf8Path(temp) + "\\" + kJapaneseFolder + ".ini";
    ASSERT_EQ(WriteProfileString("Kanvo", "Speed", "75", ini), kOk);
    ASSERT_EQ(WriteProfileString("Screen", "Width", "800", ini), kOk);
    EXPECT_EQ(ReadProfileInt("Kanvo", "Speed", 50, ini), 75);
    EXPECT_EQ(ReadProfileInt("Screen", "Width", 0, ini), 800);
    EXPECT_EQ(test::ReadFile(std::filesystem::path(Wide(ini))), "[Kanvo]\r\nSpeed=75\r\n[Screen]\r\nWidth=800\r\n");
    // Nothing but the file is left in the folder: no temporary file.
    EXPECT_EQ(temp.Entries().size(), 1u);

    // A second name of the file sees the new content: rewritten in place.
    const std::string link = Utf8Path(temp) + "\\link.ini";
    ASSERT_TRUE(::CreateHardLinkW(Wide(link).c_str(), Wide(ini).c_str(), nullptr));
    ASSERT_EQ(WriteProfileString("Kanvo", "Speed", "80", ini), kOk);
    EXPECT_EQ(ReadProfileInt("Kanvo", "Speed", 50, link), 80);
    ASSERT_TRUE(::DeleteFileW(Wide(link).c_str()));
    ASSERT_EQ(WriteProfileString("Kanvo", "Speed", "75", ini), kOk);

    // A read-only file is refused and left as it was.
    ASSERT_TRUE(::SetFileAttributesW(Wide(ini).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(WriteProfileString("Kanvo", "Speed", "5", ini), kAccessDenied);
    EXPECT_EQ(ReadProfileInt("Kanvo", "Speed", 50, ini), 75);
    ASSERT_TRUE(::SetFileAttributesW(Wide(ini).c_str(), FILE_ATTRIBUTE_NORMAL));

    // A folder in the file's place is refused; a missing folder is not created.
    const std::string folder = Utf8Path(temp) + "\\sub.ini";
    ASSERT_TRUE(::CreateDirectoryW(Wide(folder).c_str(), nullptr));
    EXPECT_EQ(WriteProfileString("Kanvo", "Speed", "5", folder), kAccessDenied);
    EXPECT_EQ(ReadProfileInt("Kanvo", "Speed", 50, folder), 50);
    EXPECT_NE(WriteProfileString("Kanvo", "Speed", "5", Utf8Path(temp) + "\\no\\x.ini"), kOk);
}

TEST(Win32OsTest, LibraryWalkStaysInsideAndSkipsHiddenAndSystemFolders)
{
    // lib\a.jpg, lib\sub\b.png with a junction back to lib (a loop) and one to
    // lib\sub (read once, by whichever name comes first), a junction to a folder
    // outside, a hidden and a system folder, and a Japanese path of 116
    // characters; the walk starts from a junction to lib, as a redirected
    // Pictures folder may be one.
    const test::TempDir temp;
    Junctions junctions;
    const std::string root = Utf8Path(temp);
    const std::string lib = root + "\\lib";
    MakeFolder(lib);
    MakeFolder(lib + "\\sub");
    MakeFolder(root + "\\outside");
    WriteWide(lib + "\\a.jpg", "a");
    WriteWide(lib + "\\sub\\b.png", "b");
    WriteWide(root + "\\outside\\c.jpg", "c");
    junctions.Make(lib + "\\sub\\loop", lib);
    junctions.Make(lib + "\\again", lib + "\\sub");
    junctions.Make(lib + "\\out", root + "\\outside");
    for (const auto& [name, attribute] :
         {std::pair{"hidden", FILE_ATTRIBUTE_HIDDEN}, std::pair{"system", FILE_ATTRIBUTE_SYSTEM}}) {
        const std::string folder = lib + "\\" + name;
        MakeFolder(folder);
        WriteWide(folder + "\\x.jpg", "x");
        ASSERT_TRUE(::SetFileAttributesW(Wide(folder).c_str(), attribute));
        ASSERT_NE(::GetFileAttributesW(Wide(folder).c_str()) & attribute, 0u) << name;
    }
    // 116 kanji in two folders and a name: 348 bytes of UTF-8, far fewer UTF-16 units.
    const std::string deep = lib + "\\" + kJapaneseFolder + "\\" + Kanji(60);
    MakeFolder(lib + "\\" + kJapaneseFolder);
    MakeFolder(deep);
    const std::string longPicture = deep + "\\" + Kanji(54) + ".jpg";
    WriteWide(longPicture, "j");
    ASSERT_GT(longPicture.size(), MaxPathLength());
    ASSERT_LE(PathLength(longPicture), MaxPathLength());
    junctions.Make(root + "\\start", lib);

    std::vector<std::string> files;
    ASSERT_EQ(ListFolderTree(root + "\\start", IsPictureName, files), kOk);
    std::vector<std::string> relative;
    for (const std::string& file : files) {
        ASSERT_EQ(file.compare(0, root.size() + 7, root + "\\start\\"), 0) << file;
        relative.push_back(file.substr(root.size() + 7));
    }
    relative = Sorted(relative);
    ASSERT_EQ(relative.size(), 3u) << ::testing::PrintToString(relative);
    EXPECT_EQ(relative[0], "a.jpg");
    EXPECT_TRUE(relative[1] == "again\\b.png" || relative[1] == "sub\\b.png") << relative[1];
    EXPECT_EQ(relative[2], longPicture.substr(lib.size() + 1));

    // The library's catalogue takes the long Japanese path and skips one past the
    // limit in UTF-16 units.
    const std::string tooDeep = deep + "\\" + Kanji(80);
    MakeFolder(tooDeep);
    const std::string tooLong = tooDeep + "\\" + Kanji(80) + ".jpg";
    ASSERT_GT(PathLength(tooLong), MaxPathLength());
    WriteWide("\\\\?\\" + tooLong, "t");
    PictureCatalogue catalogue(lib, SystemFolderAccess(), true);
    for (int i = 0; i < 500 && catalogue.Pending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(catalogue.Pending());
    EXPECT_EQ(std::count(catalogue.Paths().begin(), catalogue.Paths().end(), longPicture), 1);
    EXPECT_EQ(std::count(catalogue.Paths().begin(), catalogue.Paths().end(), tooLong), 0);
    EXPECT_EQ(catalogue.Paths().size(), 3u);
    ::DeleteFileW(Wide("\\\\?\\" + tooLong).c_str());
    ::RemoveDirectoryW(Wide("\\\\?\\" + tooDeep).c_str());

    EXPECT_EQ(ListFolderTree(root + "\\missing", IsPictureName, files), kFileNotFound);
    EXPECT_EQ(ListFolderTree(lib + "\\a.jpg", IsPictureName, files), kFileNotFound);
}

TEST(Win32OsTest, PathLengthCountsUtf16Units)
{
    EXPECT_EQ(PathLength("C:\\a.jpg"), 8u);
    EXPECT_EQ(PathLength(Kanji(116)), 116u);
    EXPECT_EQ(PathLength("\xF0\x9F\x8E\xA8"), 2u);  // past U+FFFF: a surrogate pair
    EXPECT_TRUE(MaxPathLength() == MAX_PATH - 1 || MaxPathLength() == 32766) << MaxPathLength();
}

// A file as Notepad saves "Unicode": UTF-16 little-endian with its byte-order
// mark (or big-endian, "Unicode big endian").
std::string Utf16File(const std::wstring& text, bool little = true)
{
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const wchar_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

TEST(Win32OsTest, Utf16IniReadsAsTheSystemReadsItAndKeepsItsEncoding)
{
    const test::TempDir temp;
    const std::string ini = Utf8Path(temp) + "\\" + kJapaneseFolder + ".ini";
    const std::wstring wideIni = Wide(ini);
    const std::wstring original = L"; \x8A2D\x5B9A\r\n[Kanvo]\r\nSpeed=75\r\n\r\n[Finish]\r\nZoom=0\r\n";
    WriteWide(ini, Utf16File(original));

    // Our reader and the system's agree on every key.
    EXPECT_EQ(ReadProfileInt("Kanvo", "Speed", 50, ini), 75);
    EXPECT_EQ(::GetPrivateProfileIntW(L"Kanvo", L"Speed", 50, wideIni.c_str()), 75u);
    EXPECT_EQ(ReadProfileString("Finish", "Zoom", "1", ini), "0");

    // A save keeps the mark, the encoding and every other line; the system reads
    // the new values from it.
    ASSERT_EQ(WriteProfileString("Kanvo", "Speed", "120", ini), kOk);
    ASSERT_EQ(WriteProfileString("Screen", "Width", "1920", ini), kOk);
    const std::wstring saved =
        L"; \x8A2D\x5B9A\r\n[Kanvo]\r\nSpeed=120\r\n\r\n[Finish]\r\nZoom=0\r\n[Screen]\r\nWidth=1920\r\n";
    EXPECT_EQ(test::ReadFile(std::filesystem::path(wideIni)), Utf16File(saved));
    EXPECT_EQ(::GetPrivateProfileIntW(L"Kanvo", L"Speed", 0, wideIni.c_str()), 120u);
    EXPECT_EQ(::GetPrivateProfileIntW(L"Screen", L"Width", 0, wideIni.c_str()), 1920u);
    EXPECT_EQ(temp.Entries().size(), 1u);  // replaced whole: no temporary file left

    // What the system writes into it reads back here, and a round trip through
    // both writers leaves a file the system and we read alike.
    ASSERT_TRUE(::WritePrivateProfileStringW(L"Load", L"First", L"1", wideIni.c_str()));
    EXPECT_EQ(ReadProfileInt("Load", "First", 0, ini), 1);
    EXPECT_EQ(ReadProfileInt("Kanvo", "Speed", 0, ini), 120);
    ASSERT_EQ(WriteProfileString("Load", "First", "0", ini), kOk);
    EXPECT_EQ(::GetPrivateProfileIntW(L"Load", L"First", 7, wideIni.c_str()), 0u);
    EXPECT_EQ(test::ReadFile(std::filesystem::path(wideIni)).compare(0, 2, "\xFF\xFE"), 0);

    // Big-endian: read alike by both, and kept so.
    WriteWide(ini, Utf16File(L"[Kanvo]\r\nSpeed=33\r\n", false));
    EXPECT_EQ(::GetPrivateProfileIntW(L"Kanvo", L"Speed", 50, wideIni.c_str()), 33u);
    EXPECT_EQ(ReadProfileInt("Kanvo", "Speed", 50, ini), 33);
    ASSERT_EQ(WriteProfileString("Kanvo", "Speed", "44", ini), kOk);
    EXPECT_EQ(test::ReadFile(std::filesystem::path(wideIni)), Utf16File(L"[Kanvo]\r\nSpeed=44\r\n", false));
    EXPECT_EQ(::GetPrivateProfileIntW(L"Kanvo", L"Speed", 50, wideIni.c_str()), 44u);

    // Cut off in a character: refused and left as it was.
    const std::string cut = Utf16File(L"[Kanvo]\r\nSpeed=5").substr(0, 31);
    WriteWide(ini, cut);
    EXPECT_EQ(WriteProfileString("Kanvo", "Speed", "9", ini), kInvalidData);
    EXPECT_EQ(test::ReadFile(std::filesystem::path(wideIni)), cut);
}

TEST(Win32OsTest, ModulePathAndParentFolders)
{
    const std::string module = ModulePath();
    ASSERT_GT(module.size(), 4u);
    EXPECT_EQ(module.substr(module.size() - 4), ".exe");
    EXPECT_EQ(ModuleFolder(), module.substr(0, module.find_last_of('\\')));
    const struct {
        const char* path;
        const char* parent;
    } cases[] = {
        {"C:\\kanvo\\kanvo.ini", "C:\\kanvo"},
        {"C:\\kanvo.ini", "C:\\"},
        {"C:/a/b.ini", "C:/a"},
        {"\\\\server\\share\\kanvo.ini", "\\\\server\\share\\"},
        {"kanvo.ini", "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;
    }
}

TEST(Win32OsTest, TicksFollowTheSystemsCount)
{
    const std::uint32_t before = static_cast<std::uint32_t>(::GetTickCount());
    const std::uint32_t ticks = TickCount();
    EXPECT_LE(ticks - before, 1000u);
}

}  // namespace
}  // namespace kanvo
