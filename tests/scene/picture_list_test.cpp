#include "scene/picture_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/random.h"
#include "core/result.h"
#include "os/folder.h"
#include "os/module_path.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

namespace fs = std::filesystem;

class PictureFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ThreadRandom().Seed(4321); }
    void Add(const std::string& name) { std::ofstream(folder + "/" + name) << "x"; }
    // The file names of the next n paths handed out.
    std::vector<std::string> Take(int n)
    {
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) {
            const std::string next = catalogue.NextPath(pictures);
            EXPECT_EQ(fs::path(next).parent_path().string(), folder);
            names.push_back(fs::path(next).filename().string());
        }
        return names;
    }

    test::TempDir temp{"kanvo-pictures"};
    const std::string folder = temp.Path().string();
    PictureCatalogue catalogue{folder};
    CPictureList pictures;
};

TEST(PictureListTest, CyclesHandOutEveryIndexOnceAndNeverRepeatAcrossCycles)
{
    ThreadRandom().Seed(99);
    for (int count : {2, 3, 7, 32}) {
        CPictureList list;
        list.SetCount(count);
        int previous = -1;
        for (int cycle = 0; cycle < 300; ++cycle) {
            std::vector<int> seen;
            for (int i = 0; i < count; ++i) {
                const int index = list.Next();
                ASSERT_GE(index, 0);
                ASSERT_LT(index, count);
                if (i == 0) {
                    ASSERT_NE(index, previous) << "count " << count << " cycle " << cycle;
                }
                seen.push_back(index);
            }
            previous = seen.back();
            std::sort(seen.begin(), seen.end());
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(seen[i], i) << "count " << count << " cycle " << cycle;
            }
        }
    }
}

TEST(PictureListTest, DrawsFromTheCallingThreadsGenerator)
{
    // Worked out by hand from the refill rule (one draw per index, j = R mod (i+1),
    // then the swap of the last two when the cycle would start with last); the
    // third cycle needs that swap.
    ThreadRandom().Seed(12345);
    CPictureList list;
    list.SetCount(4);
    std::vector<int> order;
    for (int i = 0; i < 12; ++i) {
        order.push_back(list.Next());
    }
    EXPECT_EQ(order, (std::vector<int>{2, 0, 3, 1, 0, 1, 3, 2, 1, 0, 2, 3}));
    EXPECT_EQ(ThreadRandom().State(), 3117471413u);  // exactly four draws per cycle
}

TEST(PictureListTest, SetCountDropsTheCycleOnlyWhenTheCountChanges)
{
    CPictureList list;
    EXPECT_EQ(list.count, 10);
    EXPECT_EQ(list.last, -1);
    list.SetCount(5);
    const int first = list.Next();
    EXPECT_EQ(list.bag.Count(), 4);
    list.SetCount(5);
    EXPECT_EQ(list.bag.Count(), 4);
    list.SetCount(6);
    EXPECT_EQ(list.bag.Count(), 0);
    EXPECT_EQ(list.last, first);

    list.SetCount(0);
    EXPECT_THROW(list.Next(), ResultError);
}

TEST_F(PictureFolderTest, OnePictureEveryTime)
{
    Add("only.png");
    EXPECT_EQ(Take(5), std::vector<std::string>(5, "only.png"));
}

TEST_F(PictureFolderTest, TwoPicturesStrictlyAlternate)
{
    Add("a.jpg");
    Add("b.jpg");
    const std::vector<std::string> names = Take(40);
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_NE(names[i], names[i - 1]) << i;
    }
}

TEST_F(PictureFolderTest, OnlyPictureKindsAreListed)
{
    const char* accepted[] = {"a.JPG",  "b.Png", "c.TGA", "d.bmp", "e.dds",     "f.dib", "g.hdr",
                              "h.jpeg", "i.jpe", "j.pfm", "k.ppm", "l.tar.png", ".jpg"};
    const char* rejected[] = {"m.gif", "jpg", "holiday.jpeg.txt", "n.jpg~", "o.", "p.pngx"};
    for (const char* name : accepted) {
        EXPECT_TRUE(IsPictureName(name)) << name;
        Add(name);
    }
    for (const char* name : rejected) {
        EXPECT_FALSE(IsPictureName(name)) << name;
        Add(name);
    }
    // A sub-folder is judged by its name like a file.
    fs::create_directory(folder + "/album.jpg");

    const int count = static_cast<int>(std::size(accepted)) + 1;
    const std::vector<std::string> names = Take(count);
    std::set<std::string> expected(std::begin(accepted), std::end(accepted));
    expected.insert("album.jpg");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(pictures.count, count);
}

TEST_F(PictureFolderTest, AddingAPictureStartsANewCycle)
{
    Add("1.jpg");
    Add("2.jpg");
    Add("3.jpg");
    catalogue.NextPath(pictures);
    const int handedOut = pictures.last;
    EXPECT_EQ(pictures.bag.Count(), 2);

    Add("4.jpg");
    std::vector<std::string> cycle = Take(1);
    EXPECT_EQ(pictures.count, 4);
    EXPECT_EQ(pictures.bag.Count(), 3);  // a fresh cycle of four, one handed out
    EXPECT_NE(pictures.last, handedOut);
    for (const std::string& name : Take(3)) {
        cycle.push_back(name);
    }
    EXPECT_EQ(std::set<std::string>(cycle.begin(), cycle.end()),
              (std::set<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg"}));
}

TEST_F(PictureFolderTest, NoPictureGivesTheEmptyString)
{
    EXPECT_EQ(catalogue.NextPath(pictures), "");
    Add("notes.txt");
    EXPECT_EQ(catalogue.NextPath(pictures), "");
    PictureCatalogue missing(folder + "/missing");
    EXPECT_EQ(missing.NextPath(pictures), "");
    PictureCatalogue none("");
    EXPECT_EQ(none.NextPath(pictures), "");
    EXPECT_EQ(pictures.count, 10);  // untouched
}

TEST_F(PictureFolderTest, EntriesPastThePathLimitAreSkipped)
{
    // Nest folders until the folder path is 120 to 220 bytes short of the limit,
    // then put in one name whose full path is exactly at the limit and one whose
    // full path is a byte past it.
    std::string deep = folder;
    const std::string level(100, 'd');
    while (deep.size() + 1 + level.size() <= MaxPathLength() - 120) {
        deep += "/" + level;
    }
    ASSERT_TRUE(fs::create_directories(deep));
    const std::size_t room = MaxPathLength() - deep.size() - 1;
    const std::string fits = std::string(room - 4, 'f') + ".jpg";
    const std::string tooLong = std::string(room - 3, 'x') + ".jpg";
    const int dir = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    for (const std::string& name : {fits, tooLong}) {
        const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }

    PictureCatalogue deepCatalogue(deep);
    EXPECT_EQ(deepCatalogue.NextPath(pictures), deep + "/" + fits);
    EXPECT_EQ(deepCatalogue.NextPath(pictures), deep + "/" + fits);
    EXPECT_EQ(pictures.count, 1);

    // Remove the long name here: the full path is too long for the cleanup.
    ::unlinkat(dir, tooLong.c_str(), 0);
    ::close(dir);
}

// A folder the test makes up: its listing, its time stamp and the clocks, with
// the listings counted.
struct FakeFolder {
    std::vector<std::string> names;
    std::int64_t stamp = 1'000'000'000'000;
    bool hasStamp = true;
    std::int64_t steady = 0;
    std::int64_t wall = 2'000'000'000'000;  // well after the stamp
    int listings = 0;

    FolderAccess Access()
    {
        FolderAccess access;
        access.list = [this](const std::string&, std::vector<std::string>& out) {
            ++listings;
            out = names;
            return kOk;
        };
        access.modifiedTime = [this](const std::string&, std::int64_t& out) {
            out = stamp;
            return hasStamp ? kOk : kFileNotFound;
        };
        access.steadyNow = [this] {
            return steady;
        };
        access.wallNow = [this] {
            return wall;
        };
        return access;
    }
    void Wait(std::int64_t nanoseconds)
    {
        steady += nanoseconds;
        wall += nanoseconds;
    }
};

TEST(PictureCatalogueTest, ListsTheFolderAgainOnlyWhenItMayHaveChanged)
{
    constexpr std::int64_t kMs = 1'000'000;
    ThreadRandom().Seed(7);
    FakeFolder folder;
    folder.names = {"a.jpg", "b.png", "notes.txt"};
    PictureCatalogue catalogue("/pictures", folder.Access());
    CPictureList pictures;
    // Each step: what happens before the pick, and whether the pick lists.
    struct Step {
        const char* what;
        std::function<void()> before;
        bool lists;
    };
    const Step steps[] = {
        {"first pick", [] {}, true},
        {"nothing changed", [&] { folder.Wait(10 * kMs); }, false},
        {"nothing changed, later", [&] { folder.Wait(1500 * kMs); }, false},
        {"the scan grew old", [&] { folder.Wait(500 * kMs); }, true},
        {"young again", [&] { folder.Wait(kMs); }, false},
        {"an entry added", [&] { folder.names.push_back("c.tga"), ++folder.stamp; }, true},
        {"after the change", [&] { folder.Wait(kMs); }, false},
        {"changed just before the scan", [&] { folder.stamp = folder.wall - 50 * kMs; }, true},
        {"so the next pick looks again", [&] { folder.Wait(100 * kMs); }, true},
        {"and that scan is trusted", [&] { folder.Wait(kMs); }, false},
        {"no stamp to be had", [&] { folder.hasStamp = false; }, true},
        {"still none", [&] { folder.Wait(kMs); }, true},
        {"a stamp again", [&] { folder.hasStamp = true; }, true},
        {"a stamp ahead of the clock", [&] { ++folder.stamp, folder.wall = folder.stamp - kMs; }, true},
        {"counts as too recent", [&] { folder.Wait(kMs); }, true},
    };
    for (const Step& step : steps) {
        step.before();
        const int before = folder.listings;
        const std::string path = catalogue.NextPath(pictures);
        EXPECT_EQ(folder.listings - before, step.lists ? 1 : 0) << step.what;
        EXPECT_EQ(path.rfind("/pictures/", 0), 0u) << step.what;
        EXPECT_EQ(catalogue.ScanCount(), folder.listings);
    }
    // The entry added was seen at the next pick.
    EXPECT_EQ(pictures.count, 3);
}

TEST(PictureCatalogueTest, NoPictureCanBeLoadedOnceEveryOneOfTheScanFailedSinceTheLastLoad)
{
    ThreadRandom().Seed(3);
    FakeFolder folder;
    folder.names = {"a.jpg", "b.jpg", "c.jpg"};
    PictureCatalogue catalogue("/p", folder.Access());
    CPictureList pictures;
    ASSERT_FALSE(catalogue.NextPath(pictures).empty());
    EXPECT_FALSE(catalogue.NoteFailed("/p/a.jpg"));
    EXPECT_FALSE(catalogue.NoteFailed("/p/a.jpg"));     // the same file twice counts once
    EXPECT_FALSE(catalogue.NoteFailed("/p/gone.jpg"));  // not in the scan
    EXPECT_FALSE(catalogue.NoteFailed("/p/b.jpg"));
    catalogue.NoteLoaded();  // c.jpg, say: every file may be tried again
    EXPECT_FALSE(catalogue.NoteFailed("/p/a.jpg"));
    EXPECT_FALSE(catalogue.NoteFailed("/p/b.jpg"));
    EXPECT_TRUE(catalogue.NoteFailed("/p/c.jpg"));

    // A changed folder may hold pictures that load: the failures start again.
    folder.names.push_back("d.jpg");
    ++folder.stamp;
    ASSERT_FALSE(catalogue.NextPath(pictures).empty());
    for (const char* name : {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}) EXPECT_FALSE(catalogue.NoteFailed(name)) << name;
    EXPECT_TRUE(catalogue.NoteFailed("/p/d.jpg"));
    EXPECT_EQ(catalogue.Paths().size(), 4u);

    // A listing that turns out the same keeps them.
    folder.Wait(3'000'000'000);
    ASSERT_FALSE(catalogue.NextPath(pictures).empty());
    EXPECT_EQ(folder.listings, 3);
    EXPECT_TRUE(catalogue.NoteFailed("/p/a.jpg"));
}

TEST(PicturesFolderTest, IsBesideTheModule)
{
    EXPECT_EQ(ModulePicturesFolder(), ModuleFolder() + "/Pictures");
    // No such folder beside the test program: nothing to hand out.
    CPictureList list;
    if (!fs::exists(ModulePicturesFolder())) {
        PictureCatalogue beside(ModulePicturesFolder());
        EXPECT_EQ(beside.NextPath(list), "");
    }
}

// The library: its subfolders walked on the catalogue's thread, the result taken
// over at a pick, walked again once the last walk is old enough.
TEST(PictureLibraryThreadTest, SubfoldersAreWalkedAwayFromThePicksAndWalkedAgainWhenDue)
{
    test::TempDir dir("kanvo-library");
    const std::filesystem::path root = dir.Path();
    const auto touch = [&](const std::string& relative) {
        std::filesystem::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << "x";
    };
    touch("2023/a.jpg");
    touch("2024/summer/b.png");
    touch(".cache/c.jpg");
    touch("notes.txt");
    std::int64_t now = 0;
    FolderAccess access = SystemFolderAccess();
    access.steadyNow = [&] {
        return now;
    };
    PictureCatalogue catalogue(root.string(), access, true);
    CPictureList bag;
    const auto waitForWalk = [&] {
        for (int i = 0; i < 5000 && catalogue.Pending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A walk in flight ends within a few milliseconds; picks take it over.
        const int before = catalogue.ScanCount();
        for (int i = 0; i < 5000 && catalogue.ScanCount() == before; ++i) {
            (void)catalogue.HasLoadablePicture();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    for (int i = 0; i < 5000 && catalogue.Pending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(catalogue.Pending());
    std::set<std::string> picked;
    for (int i = 0; i < 4; ++i) picked.insert(catalogue.NextPath(bag));
    EXPECT_EQ(picked, (std::set<std::string>{(root / "2023/a.jpg").string(), (root / "2024/summer/b.png").string()}));
    EXPECT_EQ(catalogue.ScanCount(), 1);

    // A picture added deep down: not walked for before the interval, then taken
    // over at a pick after the walk.
    touch("2024/winter/c.jpg");
    now += PictureCatalogue::kLibraryRescanNanoseconds / 2;
    for (int i = 0; i < 20; ++i) (void)catalogue.NextPath(bag);
    EXPECT_EQ(catalogue.Paths().size(), 2u);
    now += PictureCatalogue::kLibraryRescanNanoseconds;
    (void)catalogue.NextPath(bag);  // starts the walk
    waitForWalk();
    EXPECT_EQ(catalogue.Paths().size(), 3u);
    EXPECT_EQ(catalogue.ScanCount(), 2);

    // A walk still running when the catalogue goes is stopped and waited for.
    now += PictureCatalogue::kLibraryRescanNanoseconds;
    (void)catalogue.NextPath(bag);
}

}  // namespace
}  // namespace kanvo
