/*
 * Runs the saver's entry point against fakes and checks how it treats the lock that keeps a second
 * instance from running. Where a test needs the lock taken, a forked child process holds it until
 * the holder object is destroyed. The fixture sets a runtime directory of the test's own before
 * that fork, so the child inherits it. A refused run shows as exit code 1 with an empty log, a
 * completed one as 0.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/instance_lock.h"
#include "shell/entry.h"
#include "tests/shell/shell_fakes.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

using test::FakeFramework;
using test::FakeSceneFactory;
using test::Log;

// Another process holding the saver's lock while the test runs.
class LockHolder {
public:
    LockHolder()
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        pid = ::fork();
        // The child must drop its copy of the release pipe's write end. Otherwise its read would
        // never reach end of file when the destructor closes the parent's copy, and waitpid would
        // hang.
        if (pid == 0) {
            ::close(release[1]);
            InstanceLock lock(kInstanceLockName);
            const char state = lock.State() == InstanceLockState::kAcquired ? 'y' : 'n';
            [[maybe_unused]] auto w = ::write(ready[1], &state, 1);
            char byte;
            [[maybe_unused]] auto r = ::read(release[0], &byte, 1);
            ::_exit(0);
        }
        char state = 0;
        // Blocks until the child has tried the lock, so the test body cannot run before the lock
        // is held.
        EXPECT_EQ(::read(ready[0], &state, 1), 1);
        EXPECT_EQ(state, 'y');
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder()
    {
        ::close(release[1]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(release[0]);
    }

private:
    pid_t pid = -1;
    int release[2] = {-1, -1};
};

class EntryTest : public testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
    test::TempDir runtime{"kanvo-entry"};
};

TEST_F(EntryTest, SecondInstanceExitsAtOnceInEveryMode)
{
    LockHolder holder;
    for (const char* argument : {"/s", "/p 1234", "/c", ""}) {
        Log log;
        FakeFramework framework(log);
        EXPECT_EQ(SaverMain({argument}, "", framework, FakeSceneFactory(log)), 1) << argument;
        EXPECT_TRUE(log.empty()) << argument << ": " << (log.empty() ? "" : log.front());
    }
}

TEST_F(EntryTest, HostedRunsIgnoreTheLock)
{
    LockHolder holder;
    Log log;
    FakeFramework framework(log);
    EXPECT_EQ(SaverMain({"-window-id", "0x1a00003"}, "", framework, FakeSceneFactory(log)), 0);
    // The log has the window in decimal: 0x1a00003 is 27262979.
    EXPECT_NE(std::find(log.begin(), log.end(), "CreatePreviewWindow 27262979"), log.end());
}

TEST_F(EntryTest, LockIsFreeAgainAfterARun)
{
    for (int run = 0; run < 2; ++run) {
        Log log;
        FakeFramework framework(log);
        EXPECT_EQ(SaverMain({"/s"}, "", framework, FakeSceneFactory(log)), 0);
    }
    InstanceLock lock(kInstanceLockName);
    EXPECT_EQ(lock.State(), InstanceLockState::kAcquired);
}

}  // namespace
}  // namespace kanvo
