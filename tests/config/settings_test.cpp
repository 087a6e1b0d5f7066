#include "config/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os/display_info.h"
#include "os/module_path.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

namespace fs = std::filesystem;

// A temporary folder with the INI path inside it, and a display of 1280 x 720 so
// the screen defaults are seen to come from the display.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = (folder / "Kanvo.ini").string();
        SetDisplaySizeQuery([](DisplaySize* size) {
            *size = DisplaySize{1280, 720};
            return true;
        });
    }
    void TearDown() override
    {
        SetDisplaySizeQuery(nullptr);
        ::chmod(folder.c_str(), 0700);  // so that the folder can be removed
    }

    void WriteText(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string ReadText() const { return test::ReadFile(path); }
    std::vector<std::string> Entries() const { return temp.Entries(); }
    static void ExpectDefaults(const CSettings& s)
    {
        EXPECT_EQ(s.Width, 1280);
        EXPECT_EQ(s.Height, 720);
        EXPECT_EQ(s.Speed, 50);
        EXPECT_EQ(s.Duration, 5);
        EXPECT_TRUE(s.Zoom);
        EXPECT_FALSE(s.HighQuality);
        EXPECT_FALSE(s.First);
    }
    static void SetAll(CSettings& s)
    {
        s.Width = 800;
        s.Height = 600;
        s.Speed = 250;
        s.Duration = 10;
        s.Zoom = false;
        s.HighQuality = true;
        s.First = true;
    }

    test::TempDir temp{"kanvo-settings"};
    const fs::path& folder = temp.Path();
    std::string path;
};

TEST_F(SettingsTest, NoFileGivesDefaultsAndCreatesNothing)
{
    CSettings settings(path);
    ExpectDefaults(settings);
    EXPECT_EQ(settings.Load(), kOk);
    ExpectDefaults(settings);
    EXPECT_TRUE(Entries().empty());

    // Without a display query the headless size is used.
    SetDisplaySizeQuery(nullptr);
    CSettings headless(path);
    EXPECT_EQ(headless.Width, 1920);
    EXPECT_EQ(headless.Height, 1080);
}

TEST_F(SettingsTest, ReadingRulesTable)
{
    struct Case {
        const char* lines;  // added to an otherwise empty file
        std::int32_t width, speed, duration;
        bool zoom, highQuality, first;
    };
    const Case cases[] = {
        {"[Appreciation]\nDuration=7.9\n[Finish]\nZoom=0.5\n", 1280, 50, 7, true, false, false},
        {"[Finish]\nZoom=\nHighQuality=2\n[Load]\nFirst=-0.1\n", 1280, 50, 5, false, true, true},
        {"[Finish]\nZoom=yes\n[Appreciation]\nDuration=abc\n", 1280, 50, 0, false, false, false},
        {"[Appreciation]\nDuration=-7.9\n", 1280, 50, -7, true, false, false},
        // No range check: hand-edited values come through unchanged.
        {"[Kanvo]\nSpeed=1000\n[Appreciation]\nDuration=0\n", 1280, 1000, 0, true, false, false},
        // Huge values saturate instead of overflowing; NaN reads as 0.
        {"[Screen]\nWidth=99999999999\n[Appreciation]\nDuration=1e300\n", INT_MAX, 50, INT_MAX, true, false, false},
        {"[Appreciation]\nDuration=-inf\n", 1280, 50, INT_MIN, true, false, false},
        {"[Appreciation]\nDuration=nan\n", 1280, 50, 0, true, false, false},
        {"[SCREEN]\r\nwidth = 640 \r\n[kanvo]\r\nSPEED=+5x\r\n", 640, 5, 5, true, false, false},
    };
    for (const Case& c : cases) {
        WriteText(c.lines);
        const CSettings s(path);
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(s.Width, c.width);
        EXPECT_EQ(s.Height, 720);
        EXPECT_EQ(s.Speed, c.speed);
        EXPECT_EQ(s.Duration, c.duration);
        EXPECT_EQ(s.Zoom, c.zoom);
        EXPECT_EQ(s.HighQuality, c.highQuality);
        EXPECT_EQ(s.First, c.first);
    }
}

TEST_F(SettingsTest, SaveThenLoadRoundTripsWithIntegersOnly)
{
    CSettings settings(path);
    SetAll(settings);
    EXPECT_EQ(settings.Save(), kOk);
    EXPECT_EQ(settings.LastSaveResult(), kOk);
    EXPECT_EQ(ReadText(),
              "[Screen]\r\nWidth=800\r\nHeight=600\r\n"
              "[Kanvo]\r\nSpeed=250\r\n"
              "[Appreciation]\r\nDuration=10\r\n"
              "[Finish]\r\nZoom=0\r\nHighQuality=1\r\n"
              "[Load]\r\nFirst=1\r\n");

    CSettings reloaded(path);
    EXPECT_EQ(reloaded.Width, 800);
    EXPECT_EQ(reloaded.Height, 600);
    EXPECT_EQ(reloaded.Speed, 250);
    EXPECT_EQ(reloaded.Duration, 10);
    EXPECT_FALSE(reloaded.Zoom);
    EXPECT_TRUE(reloaded.HighQuality);
    EXPECT_TRUE(reloaded.First);
    EXPECT_EQ(Entries(), std::vector<std::string>{"Kanvo.ini"});
}

TEST_F(SettingsTest, SetDefaultsThenSaveWritesDisplaySizeAndDefaults)
{
    WriteText("[Kanvo]\nSpeed=5\n");
    CSettings settings(path);
    SetAll(settings);
    EXPECT_EQ(settings.SetDefaults(), kOk);
    ExpectDefaults(settings);
    EXPECT_EQ(ReadText(), "[Kanvo]\nSpeed=5\n");  // no file access
    settings.Save();
    EXPECT_EQ(ReadText(),
              "[Kanvo]\nSpeed=50\n"
              "[Screen]\nWidth=1280\nHeight=720\n"
              "[Appreciation]\nDuration=5\n"
              "[Finish]\nZoom=1\nHighQuality=0\n"
              "[Load]\nFirst=0\n");
}

TEST_F(SettingsTest, SaveKeepsEverythingElseOfAHandWrittenFile)
{
    WriteText("\xEF\xBB\xBF; my saver\n"
              "[screen]\n"
              "WIDTH = 1024\n"
              "Depth=32\n"
              "\n"
              "[Other]\n"
              "Speed=3\n"
              "; the drawing\n"
              "[KANVO]\n"
              "speed=75 ; fast\n"
              "[Finish]\n"
              "zoom=1\n"
              "highquality=\n");
    CSettings settings(path);
    EXPECT_EQ(settings.Width, 1024);
    EXPECT_EQ(settings.Speed, 75);  // the digits up to the first non-digit
    EXPECT_FALSE(settings.HighQuality);
    settings.Speed = 10;
    settings.First = true;
    settings.Save();
    EXPECT_EQ(ReadText(),
              "\xEF\xBB\xBF; my saver\n"
              "[screen]\n"
              "WIDTH = 1024\n"
              "Depth=32\n"
              "Height=720\n"
              "\n"
              "[Other]\n"
              "Speed=3\n"
              "; the drawing\n"
              "[KANVO]\n"
              "speed=10\n"
              "[Finish]\n"
              "zoom=1\n"
              "highquality=0\n"
              "[Appreciation]\n"
              "Duration=5\n"
              "[Load]\n"
              "First=1\n");
}

TEST_F(SettingsTest, SaveIntoReadOnlyFolderLeavesOldFile)
{
    const std::string old = "[Kanvo]\r\nSpeed=20\r\n";
    WriteText(old);
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    // Privileged runs (root) write into read-only folders anyway.
    const std::string probe = (folder / "probe").string();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        GTEST_SKIP() << "this process can write into read-only folders";
    }
    CSettings settings(path);
    settings.Speed = 99;
    EXPECT_EQ(settings.Save(), kOk);  // not reported
    EXPECT_EQ(settings.LastSaveResult(), kAccessDenied);
    EXPECT_EQ(settings.Speed, 99);
    EXPECT_EQ(ReadText(), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"Kanvo.ini"});
}

TEST_F(SettingsTest, SaveInterruptedBeforeRenameLeavesOldFileAndNoTemporary)
{
    const std::string old = "; keep me\n[Kanvo]\nSpeed=20\n";
    WriteText(old);
    CSettings settings(path);
    settings.SetRenameFunction([](const char* from, const char*) {
        // The temporary file is complete when the rename is reached.
        EXPECT_TRUE(fs::exists(from));
        errno = ENOSPC;
        return -1;
    });
    SetAll(settings);
    EXPECT_EQ(settings.Save(), kOk);
    EXPECT_TRUE(Failed(settings.LastSaveResult()));
    EXPECT_EQ(ReadText(), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"Kanvo.ini"});
    EXPECT_EQ(settings.Speed, 250);  // the fields stay as they are in memory

    settings.SetRenameFunction(nullptr);
    settings.Save();
    EXPECT_EQ(settings.LastSaveResult(), kOk);
    EXPECT_EQ(CSettings(path).Speed, 250);
}

TEST_F(SettingsTest, UnreadableFileGivesDefaultsAndIsNotOverwritten)
{
    const std::string utf16("\xFF\xFE[\0K\0]\0", 8);
    WriteText(utf16);
    CSettings settings(path);
    ExpectDefaults(settings);
    settings.Save();
    EXPECT_EQ(settings.LastSaveResult(), kInvalidData);
    EXPECT_EQ(ReadText(), utf16);
}

TEST(SettingsPathTest, IniFileIsNamedAfterTheModule)
{
    const struct {
        const char* module;
        const char* ini;
    } cases[] = {
        {"/opt/kanvo/Kanvo.scr", "/opt/kanvo/Kanvo.ini"},
        {"/usr/bin/kanvo", "/usr/bin/kanvo.ini"},
        {"/opt/v1.2/kanvo", "/opt/v1.2/kanvo.ini"},
        {"/opt/kanvo.tar.gz", "/opt/kanvo.tar.ini"},
        {"/opt/.kanvo", "/opt/.kanvo.ini"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsIniPath(c.module), c.ini) << c.module;
    }

    // The running module is this test program, with its links resolved.
    const std::string module = ModulePath();
    EXPECT_EQ(module, fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(ModuleFolder(), fs::path(module).parent_path().string());
    EXPECT_EQ(CSettings().IniPath(), SettingsIniPath(module));
}

}  // namespace
}  // namespace kanvo
