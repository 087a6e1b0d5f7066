// The Windows forms of the single-instance rule and of the saver's paths.
#include <windows.h>
// After windows.h: the Known Folders' declarations need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>

#include "os/instance_lock.h"
#include "os/win32/wide.h"
#include "shell/saver_paths.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

TEST(Win32ShellTest, NamedMutexHeldUntilItsHolderEnds)
{
    const std::string name = "kanvo-test-" + std::to_string(::GetCurrentProcessId());
    std::optional<InstanceLock> first(std::in_place, name);
    EXPECT_EQ(first->State(), InstanceLockState::kAcquired);
    {
        const InstanceLock second(name);
        EXPECT_EQ(second.State(), InstanceLockState::kHeldElsewhere);
    }
    // A second start that gave up leaves the holder's mutex alone.
    EXPECT_EQ(InstanceLock(name).State(), InstanceLockState::kHeldElsewhere);
    first.reset();
    EXPECT_EQ(InstanceLock(name).State(), InstanceLockState::kAcquired);
}

TEST(Win32ShellTest, SettingsBesideTheModuleOrInTheApplicationDataFolder)
{
    const test::TempDir temp;
    const std::string root = Narrow(temp.Path().wstring());
    SaverEnvironment environment;
    environment.modulePath = root + "\\saver\\Kanvo.scr";
    environment.xdgConfigHome = root + "\\AppData";
    environment.home = root + "\\User";
    ASSERT_TRUE(::CreateDirectoryW(Wide(root + "\\saver").c_str(), nullptr));

    const SceneSetup beside = SaverSceneSetup(environment, false);
    EXPECT_EQ(beside.iniPath, root + "\\saver\\Kanvo.ini");
    EXPECT_EQ(beside.picturesFolder, root + "\\saver\\Pictures");
    EXPECT_FALSE(IsInstalledBinary(environment.modulePath, ""));

    // Installed where the user cannot write: the application-data folder, made
    // when missing, and the user's Pictures Known Folder with its subfolders (not
    // a folder "Pictures" in the profile: the Known Folder may be redirected)
    // unless a Pictures folder is beside it.
    const SceneSetup installed = SaverSceneSetup(environment, true);
    EXPECT_EQ(installed.iniPath, root + "\\AppData\\Kanvo\\Kanvo.ini");
    EXPECT_NE(::GetFileAttributesW(Wide(root + "\\AppData\\Kanvo").c_str()), INVALID_FILE_ATTRIBUTES);
    PWSTR known = nullptr;
    ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_DONT_VERIFY, nullptr, &known), S_OK);
    const std::string knownFolder = Narrow(known);
    ::CoTaskMemFree(known);
    EXPECT_EQ(installed.picturesFolder, knownFolder);
    EXPECT_TRUE(installed.picturesLibrary);
    ASSERT_TRUE(::CreateDirectoryW(Wide(root + "\\saver\\Pictures").c_str(), nullptr));
    const SceneSetup besideInstalled = SaverSceneSetup(environment, true);
    EXPECT_EQ(besideInstalled.picturesFolder, root + "\\saver\\Pictures");
    EXPECT_FALSE(besideInstalled.picturesLibrary);  // flat, as beside the saver
}

}  // namespace
}  // namespace kanvo
