/*
 * Checks how the configuration and pictures folders are derived from environment values and
 * user-dirs.dirs, and how private folders are made. The folder functions take their inputs as
 * arguments, so no test changes the environment.
 */
#include "os/user_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

TEST(UserDirsTest, ConfigHome)
{
    EXPECT_EQ(ConfigHomeFolder("/x/cfg", "/home/u"), "/x/cfg");
    EXPECT_EQ(ConfigHomeFolder("", "/home/u"), "/home/u/.config");
    EXPECT_EQ(ConfigHomeFolder("cfg", "/home/u"), "/home/u/.config");
    // With no absolute path to build on, the result is empty rather than a relative folder.
    EXPECT_EQ(ConfigHomeFolder("", "home"), "");
}

TEST(UserDirsTest, PicturesFolderFromUserDirs)
{
    test::TempDir dir("kanvo-userdirs");
    const std::string config = dir.Path().string();
    // Only an absolute path or one below $HOME is taken. A bare "$HOME/", a shell command or a
    // relative path falls back to Pictures.
    const std::pair<const char*, const char*> cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u/Bilder"},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n  XDG_PICTURES_DIR=\"/data/photos\"\n", "/data/photos"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/u/Pictures"},
        {"XDG_PICTURES_DIR=\"$(rm -rf ~)\"\n", "/home/u/Pictures"},
        {"XDG_PICTURES_DIR=relative\n", "/home/u/Pictures"},
        {"XDG_PICTURES_DIR=\"photos\"\n", "/home/u/Pictures"},
        {"", "/home/u/Pictures"},
    };
    for (const auto& [content, expected] : cases) {
        // Opening truncates the previous case's file, and the temporary stream closes at the end
        // of the statement, before the read.
        std::ofstream(dir.File("user-dirs.dirs")) << content;
        EXPECT_EQ(PicturesFolderOfUser(config, "/home/u"), expected) << content;
    }
    EXPECT_EQ(PicturesFolderOfUser(dir.File("none"), "/home/u"), "/home/u/Pictures");
}

TEST(UserDirsTest, PrivateFolders)
{
    test::TempDir dir("kanvo-private");
    const std::string nested = dir.File("a/b/c");
    ASSERT_EQ(MakePrivateFolder(nested), kOk);
    // Every level that had to be created gets mode 0700, not just the last one.
    for (const std::string& folder : {dir.File("a"), dir.File("a/b"), nested}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_EQ(MakePrivateFolder(nested), kOk);  // already there
    std::ofstream(dir.File("file")) << "x";
    // A regular file stands where a parent folder is needed.
    EXPECT_TRUE(Failed(MakePrivateFolder(dir.File("file/sub"))));
    EXPECT_EQ(MakePrivateFolder("relative"), kInvalidArg);
}

}  // namespace
}  // namespace kanvo
