// The Windows back ends of os/ and picture/, run under the Windows build.
#include <windows.h>
// The system's profile macro of the same name as ours.
#undef WriteProfileString

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/result.h"
#include "os/folder.h"
#include "os/ini_profile.h"
#include "os/module_path.h"
#include "os/ticks.h"
#include "os/win32/wide.h"
#include "picture/picture_file.h"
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
