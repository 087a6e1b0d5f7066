/*
 * Checks how the lock file's path is chosen and that InstanceLock admits one holder at a time,
 * with forked children as the rival processes. The fixture points XDG_RUNTIME_DIR at its own
 * temporary folder. Children inherit that setting, so parent and child meet at the same file.
 */
#include "os/instance_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

TEST(InstanceLockTest, Paths)
{
    EXPECT_EQ(InstanceLockPath("DIDO", "/run/user/1000", "/tmp", "ann"), "/run/user/1000/kanvo-DIDO.lock");
    EXPECT_EQ(InstanceLockPath("DIDO", "", "/var/tmp", "ann"), "/var/tmp/kanvo-DIDO-ann.lock");
    // A runtime folder that is not absolute counts as unset, and an empty temporary folder becomes
    // /tmp.
    EXPECT_EQ(InstanceLockPath("DIDO", "relative", "", "ann"), "/tmp/kanvo-DIDO-ann.lock");
    // Characters unfit for a file name turn into underscores one by one: "../x y" gives "___x_y".
    EXPECT_EQ(InstanceLockPath("a/b", "", "/tmp", "../x y"), "/tmp/kanvo-a_b-___x_y.lock");
}

class InstanceLockFileTest : public testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
    test::TempDir dir{"kanvo-lock"};
};

// The state a child process sees while (or after) this one holds the lock.
InstanceLockState StateInChild()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The state travels in the exit status, which carries eight bits, so its values must stay
        // within 0 to 255.
        InstanceLock lock("DIDO");
        ::_exit(static_cast<int>(lock.State()));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return static_cast<InstanceLockState>(WEXITSTATUS(status));
}

TEST_F(InstanceLockFileTest, OneHolderAtATime)
{
    {
        InstanceLock first("DIDO");
        ASSERT_EQ(first.State(), InstanceLockState::kAcquired) << first.Problem();
        EXPECT_EQ(first.Path(), dir.File("kanvo-DIDO.lock"));
        EXPECT_EQ(StateInChild(), InstanceLockState::kHeldElsewhere);
    }
    // The block's end has destroyed `first`, so the child can now take the lock.
    EXPECT_EQ(StateInChild(), InstanceLockState::kAcquired);
}

TEST_F(InstanceLockFileTest, DeadHolderReleasesTheLock)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // SIGKILL lets no destructor run, so the lock has to go with the process itself.
        InstanceLock lock("DIDO");
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    InstanceLock lock("DIDO");
    EXPECT_EQ(lock.State(), InstanceLockState::kAcquired);
}

TEST_F(InstanceLockFileTest, LinkOrUnopenableFileRunsWithoutTheLock)
{
    const std::string target = dir.File("target");
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, dir.File("kanvo-DIDO.lock"));
    InstanceLock linked("DIDO");
    EXPECT_EQ(linked.State(), InstanceLockState::kUnavailable);
    EXPECT_FALSE(linked.Problem().empty());
    // The link's target must be neither emptied nor written.
    EXPECT_EQ(test::ReadFile(target), "keep");

    ::setenv("XDG_RUNTIME_DIR", dir.File("missing/folder").c_str(), 1);
    InstanceLock missing("DIDO");
    EXPECT_EQ(missing.State(), InstanceLockState::kUnavailable);
}

}  // namespace
}  // namespace kanvo
