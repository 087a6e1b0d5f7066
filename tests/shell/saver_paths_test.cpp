/*
 * Checks where the settings file and the pictures are looked for, given the program's path, the
 * config home and the home folder. An uninstalled program keeps both beside itself; an installed
 * one uses the user's folders and creates the settings folder on the way. The install mark, a file
 * found relative to the program, is tested separately from the paths that depend on it. Some tests
 * work on real temporary folders, because the results depend on what exists on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/saver_paths.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

namespace fs = std::filesystem;

TEST(SaverPathsTest, UninstalledBinaryKeepsEverythingBesideItself)
{
    // The last argument says whether the program is installed. When it is not, the config home and
    // home given here have no influence.
    const SceneSetup setup = SaverSceneSetup({"/opt/kanvo/kanvo", "/x/config", "/home/u"}, false);
    EXPECT_EQ(setup.iniPath, "/opt/kanvo/kanvo.ini");
    EXPECT_EQ(setup.picturesFolder, "/opt/kanvo/Pictures");
    EXPECT_FALSE(setup.picturesLibrary);  // the folder beside the program stays flat
    EXPECT_TRUE(setup.samplesWhenNoPicture);
}

TEST(SaverPathsTest, InstalledBinaryUsesTheUsersFolders)
{
    test::TempDir dir("kanvo-paths");
    const std::string bin = dir.File("bin");
    const std::string home = dir.File("home");
    fs::create_directories(bin);
    fs::create_directories(home);

    struct Case {
        const char* name;
        std::string xdgConfigHome;
        bool picturesBeside;
        std::string ini;
        std::string pictures;
    };
    const Case cases[] = {
        {"default config home", "", false, home + "/.config/kanvo/kanvo.ini", home + "/Pictures"},
        {"relative config home is ignored", "rel", false, home + "/.config/kanvo/kanvo.ini", home + "/Pictures"},
        {"own config home", dir.File("cfg"), false, dir.File("cfg") + "/kanvo/kanvo.ini", home + "/Pictures"},
        {"pictures beside the binary win", "", true, home + "/.config/kanvo/kanvo.ini", bin + "/Pictures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one temporary folder, so a Pictures folder from an earlier row must go
        // before the next is judged.
        fs::remove_all(bin + "/Pictures");
        if (c.picturesBeside) fs::create_directories(bin + "/Pictures");
        const SceneSetup setup = SaverSceneSetup({bin + "/kanvo", c.xdgConfigHome, home}, true);
        EXPECT_EQ(setup.iniPath, c.ini);
        EXPECT_EQ(setup.picturesFolder, c.pictures);
        // The user's folder is a library, read with its subfolders.
        EXPECT_EQ(setup.picturesLibrary, !c.picturesBeside);
        // Nothing in the test creates the folder of the ini file, so a successful stat shows that
        // SaverSceneSetup did. The mask drops the file type bits and leaves the permissions, which
        // must be the owner's alone.
        struct stat info {};
        ASSERT_EQ(::stat(fs::path(c.ini).parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST(SaverPathsTest, InstalledWithoutHomeKeepsNoSettings)
{
    const SceneSetup setup = SaverSceneSetup({"/usr/bin/kanvo", "", ""}, true);
    EXPECT_EQ(setup.iniPath, "");
    EXPECT_EQ(setup.picturesFolder, "");
}

TEST(SaverPathsTest, SamplePicturesUnlessTheEnvironmentSaysNo)
{
    // The environment belongs to the whole process, so the variable is removed at the end to keep
    // it from reaching other tests.
    const char* name = "KANVO_NO_SAMPLE_PICTURES";
    ASSERT_EQ(::setenv(name, "1", 1), 0);
    EXPECT_FALSE(SaverSceneSetup({"/opt/kanvo/kanvo", "", "/home/u"}, false).samplesWhenNoPicture);
    ASSERT_EQ(::setenv(name, "", 1), 0);
    EXPECT_TRUE(SaverSceneSetup({"/opt/kanvo/kanvo", "", "/home/u"}, false).samplesWhenNoPicture);
    ::unsetenv(name);
}

TEST(SaverPathsTest, InstallMarkDecides)
{
    test::TempDir dir("kanvo-mark");
    fs::create_directories(dir.Path() / "bin");
    // No file is ever created at this path: the answer comes from the mark, not from the program
    // file. From bin/kanvo the relative path leads to share/kanvo/installed under the temporary
    // folder.
    const std::string binary = dir.File("bin/kanvo");
    EXPECT_FALSE(IsInstalledBinary(binary, "../share/kanvo/installed"));
    fs::create_directories(dir.Path() / "share/kanvo");
    std::ofstream(dir.File("share/kanvo/installed")) << "mark\n";
    EXPECT_TRUE(IsInstalledBinary(binary, "../share/kanvo/installed"));
    EXPECT_FALSE(IsInstalledBinary(binary, ""));
    EXPECT_FALSE(IsInstalledBinary("", "../share/kanvo/installed"));
}

}  // namespace
}  // namespace kanvo
