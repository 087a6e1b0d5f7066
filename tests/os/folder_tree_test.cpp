// The library's walk: subfolders at any depth, hidden folders skipped, symbolic
// links followed only inside the tree and never round a loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/folder.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

namespace fs = std::filesystem;

bool IsJpeg(std::string_view name) { return name.size() > 4 && name.substr(name.size() - 4) == ".jpg"; }

void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// The walk's files relative to `root`, sorted, with '/' between names.
std::vector<std::string> Walk(const fs::path& root, HRESULT* result = nullptr)
{
    std::vector<std::string> files;
    const HRESULT hr = ListFolderTree(root.string(), IsJpeg, files);
    if (result != nullptr) *result = hr;
    std::vector<std::string> relative;
    for (const std::string& file : files) relative.push_back(fs::path(file).lexically_relative(root).generic_string());
    std::sort(relative.begin(), relative.end());
    return relative;
}

TEST(FolderTreeTest, SubfoldersAtAnyDepthHiddenFoldersSkipped)
{
    test::TempDir dir("kanvo-tree");
    const fs::path root = dir.Path();
    Touch(root / "top.jpg");
    Touch(root / "notes.txt");
    Touch(root / "2024" / "summer" / "beach.jpg");
    Touch(root / "Camera Roll" / "IMG_0001.jpg");
    Touch(root / ".thumbnails" / "cached.jpg");
    Touch(root / "2024" / ".hidden" / "secret.jpg");
    Touch(root / ".dotfile.jpg");  // a hidden file is still a picture; only folders are skipped
    fs::create_directories(root / "empty");
    HRESULT hr = kFail;
    EXPECT_EQ(
        Walk(root, &hr),
        (std::vector<std::string>{".dotfile.jpg", "2024/summer/beach.jpg", "Camera Roll/IMG_0001.jpg", "top.jpg"}));
    EXPECT_EQ(hr, kOk);

    std::vector<std::string> files;
    EXPECT_EQ(ListFolderTree((root / "nowhere").string(), IsJpeg, files), kFileNotFound);
    EXPECT_EQ(ListFolderTree((root / "top.jpg").string(), IsJpeg, files), kFileNotFound);
    EXPECT_TRUE(files.empty());

    std::atomic<bool> stop{true};
    EXPECT_EQ(ListFolderTree(root.string(), IsJpeg, files, &stop), kAborted);
}

#ifndef _WIN32
TEST(FolderTreeTest, LinksAreFollowedInsideTheTreeOnlyAndNeverRoundALoop)
{
    test::TempDir dir("kanvo-tree");
    const fs::path root = dir.Path() / "Pictures";
    const fs::path outside = dir.Path() / "elsewhere";
    Touch(root / "a" / "one.jpg");
    Touch(outside / "private.jpg");
    fs::create_directory_symlink(outside, root / "out");                // out of the tree: not followed
    fs::create_symlink(outside / "private.jpg", root / "linked.jpg");   // a file out of it: not taken
    fs::create_directory_symlink(root, root / "a" / "loop");            // back to the root: a loop
    fs::create_directory_symlink(root / "a", root / "again");           // a folder read already
    fs::create_directory_symlink(root / "missing", root / "dangling");  // nothing there
    fs::create_symlink(root / "a" / "one.jpg", root / "inside.jpg");    // a file inside: taken
    Touch(outside / "deep" / "x.jpg");
    fs::create_directory_symlink(outside / "deep", root / "a" / "deep");  // out, from a subfolder
    const std::vector<std::string> files = Walk(root);
    // "a" is reached either directly or through "again", once.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0] == "a/one.jpg" || files[0] == "again/one.jpg") << files[0];
    EXPECT_EQ(files[1], "inside.jpg");

    // A root that is itself a link is read as the folder it names.
    fs::create_directory_symlink(root, dir.Path() / "link-to-root");
    EXPECT_EQ(Walk(dir.Path() / "link-to-root").size(), 2u);
}
#endif

}  // namespace
}  // namespace kanvo
