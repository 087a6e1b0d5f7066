#include "config/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os/display_info.h"
#include "os/module_path.h"
#include "tests/os/child_process.h"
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
        EXPECT_FALSE(s.Sharp);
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
        s.Sharp = true;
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
        bool zoom, highQuality, first, sharp;
    };
    const Case cases[] = {
        {"[Appreciation]\nDuration=7.9\n[Finish]\nZoom=0.5\n", 1280, 50, 7, true, false, false, false},
        {"[Finish]\nZoom=\nHighQuality=2\n[Load]\nFirst=-0.1\n", 1280, 50, 5, false, true, true, false},
        {"[Finish]\nZoom=yes\n[Appreciation]\nDuration=abc\n", 1280, 50, 0, false, false, false, false},
        {"[Appreciation]\nDuration=-7.9\n", 1280, 50, -7, true, false, false, false},
        // No range check: hand-edited values come through unchanged.
        {"[Kanvo]\nSpeed=1000\n[Appreciation]\nDuration=0\n", 1280, 1000, 0, true, false, false, false},
        // Huge values saturate instead of overflowing; NaN reads as 0.
        {"[Screen]\nWidth=99999999999\n[Appreciation]\nDuration=1e300\n", INT_MAX, 50, INT_MAX, true, false, false,
         false},
        {"[Appreciation]\nDuration=-inf\n", 1280, 50, INT_MIN, true, false, false, false},
        {"[Appreciation]\nDuration=nan\n", 1280, 50, 0, true, false, false, false},
        {"[SCREEN]\r\nwidth = 640 \r\n[kanvo]\r\nSPEED=+5x\r\n", 640, 5, 5, true, false, false, false},
        // Sharp reads as the other flags do; a file of an earlier version (all
        // seven keys, no Sharp) reads as not sharp.
        {"[Finish]\nSharp=0.5\n", 1280, 50, 5, true, false, false, true},
        {"[Finish]\nsharp=1\n[Load]\nSharp=0\n", 1280, 50, 5, true, false, false, true},
        {"[Finish]\nSharp=\n", 1280, 50, 5, true, false, false, false},
        {"[Screen]\nWidth=800\nHeight=720\n[Kanvo]\nSpeed=250\n[Appreciation]\nDuration=10\n"
         "[Finish]\nZoom=1\nHighQuality=1\n[Load]\nFirst=1\n",
         800, 250, 10, true, true, true, false},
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
        EXPECT_EQ(s.Sharp, c.sharp);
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
              "[Finish]\r\nZoom=0\r\nHighQuality=1\r\nSharp=1\r\n"
              "[Load]\r\nFirst=1\r\n");

    CSettings reloaded(path);
    EXPECT_EQ(reloaded.Width, 800);
    EXPECT_EQ(reloaded.Height, 600);
    EXPECT_EQ(reloaded.Speed, 250);
    EXPECT_EQ(reloaded.Duration, 10);
    EXPECT_FALSE(reloaded.Zoom);
    EXPECT_TRUE(reloaded.HighQuality);
    EXPECT_TRUE(reloaded.First);
    EXPECT_TRUE(reloaded.Sharp);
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
              "[Finish]\nZoom=1\nHighQuality=0\nSharp=0\n"
              "[Load]\nFirst=0\n");
}

// The run's overrides: in the fields at once and after every Load, never in the
// file unless the user changed the field since (a moved control, or Reset).
TEST_F(SettingsTest, OverridesHoldForTheRunAndAreNeverWritten)
{
    WriteText("[Kanvo]\nSpeed=30\n[Finish]\nZoom=1\n");
    CSettings settings(path);
    SettingsOverrides overrides;
    overrides.Speed = 200;
    overrides.Duration = 9;
    overrides.Zoom = false;
    overrides.First = true;
    overrides.Sharp = true;
    settings.SetOverrides(overrides);
    EXPECT_EQ(settings.Speed, 200);
    EXPECT_EQ(settings.Duration, 9);
    EXPECT_FALSE(settings.Zoom);
    EXPECT_TRUE(settings.First);
    EXPECT_TRUE(settings.Sharp);
    EXPECT_FALSE(settings.HighQuality);  // not overridden: the file's (default) value

    // OK with the overridden fields untouched and two others changed: the file
    // keeps its own values (or gets the defaults it lacked) for the first ones.
    settings.Duration = 3;  // the waiting-time slider moved
    settings.HighQuality = true;
    settings.Save();
    EXPECT_EQ(ReadText(),
              "[Kanvo]\nSpeed=30\n[Finish]\nZoom=1\nHighQuality=1\nSharp=0\n"
              "[Screen]\nWidth=1280\nHeight=720\n"
              "[Appreciation]\nDuration=3\n"
              "[Load]\nFirst=0\n");
    EXPECT_EQ(settings.Speed, 200);  // the run goes on with its values

    // Cancel reads the file back: the overrides come back with it.
    settings.Load();
    EXPECT_EQ(settings.Speed, 200);
    EXPECT_EQ(settings.Duration, 9);
    EXPECT_TRUE(settings.HighQuality);

    // Reset, then OK: the defaults are what the user chose and are written as
    // they are.
    settings.SetDefaults();
    settings.Save();
    CSettings reread(path);
    EXPECT_EQ(reread.Speed, 50);
    EXPECT_EQ(reread.Duration, 5);
    EXPECT_TRUE(reread.Zoom);
    EXPECT_FALSE(reread.First);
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
              "Sharp=0\n"
              "[Appreciation]\n"
              "Duration=5\n"
              "[Load]\n"
              "First=1\n");
}

// As an unprivileged user (a child that gives up root): in a folder it may not
// write, a file it may not write either is left as it was, and a file of its own
// is rewritten in place.
TEST_F(SettingsTest, SaveIntoReadOnlyFolderLeavesOldFile)
{
    const std::string old = "[Kanvo]\r\nSpeed=20\r\n";
    const test::Unprivileged nobody = test::NobodyUser();
    struct Case {
        bool ownFile;
        HRESULT expected;
        const char* after;
    };
    const Case cases[] = {
        {false, kAccessDenied, "[Kanvo]\r\nSpeed=20\r\n"},
        {true, kOk,
         "[Kanvo]\r\nSpeed=99\r\n[Screen]\r\nWidth=1280\r\nHeight=720\r\n[Appreciation]\r\nDuration=5\r\n"
         "[Finish]\r\nZoom=1\r\nHighQuality=0\r\nSharp=0\r\n[Load]\r\nFirst=0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ownFile ? "own file" : "root's file");
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        WriteText(old);
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        if (c.ownFile && ::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), nobody.uid, nobody.gid), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        const int result = test::RunInChild(
            [&] {
                CSettings settings(path);
                settings.Speed = 99;
                if (settings.Save() != kOk || settings.Speed != 99) {  // never reported
                    return 1;
                }
                return settings.LastSaveResult() == c.expected ? 0 : 2;
            },
            10, &nobody);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadText(), c.after);
        EXPECT_EQ(Entries(), std::vector<std::string>{"Kanvo.ini"});
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        ::unlink(path.c_str());
    }
}

// Settings that point at a FIFO (or a device) load as the defaults at once, with
// one line on standard error naming the file, and a save leaves the FIFO alone.
TEST_F(SettingsTest, FifoInsteadOfAFileGivesDefaultsAndANote)
{
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    const std::string note = (folder / "stderr.txt").string();
    const int result = test::RunInChild(
        [&] {
            if (std::freopen(note.c_str(), "w", stderr) == nullptr) {
                return 3;
            }
            CSettings settings(path);
            std::fflush(stderr);
            if (settings.Speed != 50 || settings.Width != 1280 || !settings.Zoom) {
                return 1;
            }
            settings.Save();
            return settings.LastSaveResult() == kAccessDenied ? 0 : 2;
        },
        5);
    EXPECT_EQ(result, 0) << "124: the load hung on the FIFO";
    const std::string text = test::ReadFile(note);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_TRUE(fs::is_fifo(path));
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
    const std::string utf16("\xFF\xFE[\0K\0]", 7);  // UTF-16 cut off in a character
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
}

// A default record reads the INI file beside the running module. Shown with a
// copy of this test program in a folder of the test's own, so that no file beside
// the real one is read or made.
TEST(SettingsPathTest, DefaultRecordReadsTheFileBesideTheModule)
{
    if (std::getenv("KANVO_SETTINGS_MODULE_CHILD") != nullptr) {
        // The copy: its own folder holds the INI file the parent wrote.
        const CSettings settings;
        EXPECT_EQ(settings.IniPath(), ModuleFolder() + "/Kanvo.ini");
        EXPECT_EQ(settings.Speed, 77);
        return;
    }
    test::TempDir temp("kanvo-module");
    const std::string copy = temp.File("Kanvo.scr");
    fs::copy_file("/proc/self/exe", copy);
    std::ofstream(temp.File("Kanvo.ini"), std::ios::binary) << "[Kanvo]\nSpeed=77\n";
    const int result = test::RunInChild(
        [&] {
            ::setenv("KANVO_SETTINGS_MODULE_CHILD", "1", 1);
            ::execl(copy.c_str(), copy.c_str(),
                    "--gtest_filter=SettingsPathTest.DefaultRecordReadsTheFileBesideTheModule",
                    static_cast<char*>(nullptr));
            return 99;
        },
        30);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(temp.Entries().size(), 2u);  // the copy made no file of its own
}

}  // namespace
}  // namespace kanvo
