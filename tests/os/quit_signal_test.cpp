/*
 * Checks that SIGTERM and SIGINT, once the handlers are installed, set a flag and make a byte
 * readable instead of ending the process. Exit code 10 means a bad start, 11 a missing flag or
 * byte.
 */
#include "os/quit_signal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace kanvo {
namespace {

TEST(QuitSignalTest, TermAndIntBecomeAFlagAndAByte)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        // A child, so that the flag starts cleared for each signal.
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!InstallQuitSignalHandlers() || QuitSignalled()) ::_exit(10);
            ::kill(::getpid(), signal);
            // The child has one thread, so kill() on itself delivers the signal before it returns.
            char byte = 0;
            const bool woke = ::read(QuitSignalFd(), &byte, 1) == 1;
            ::_exit(QuitSignalled() && woke ? 0 : 11);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal << " ended the process";
        EXPECT_EQ(WEXITSTATUS(status), 0) << signal;
    }
}

}  // namespace
}  // namespace kanvo
