// The GL question asked in a child: an answer comes back, and no process is left.
// (Under Windows the question is asked in-process: nothing of this applies.)
#ifndef _WIN32
#include "present/gl_probe.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>

namespace kanvo {
namespace {

// Whether this process has a child, ended or not.
bool HasChildren()
{
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) >= 0 || errno != ECHILD;
}

TEST(GlProbeTest, AnswersAndLeavesNoChild)
{
    // SDL's dummy video has no GL: the child says so, as the question in-process
    // would (no GL window: not a processor's GL), and the renderer is tried.
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    {
        GlProbe probe;
        probe.Start();
        EXPECT_FALSE(probe.DrawsOnTheProcessor());
        EXPECT_FALSE(probe.DrawsOnTheProcessor());  // asked once
        EXPECT_FALSE(HasChildren());
    }
    {
        // One never asked is ended with its owner.
        GlProbe probe;
        probe.Start();
    }
    EXPECT_FALSE(HasChildren());
    // A video driver that cannot start: no answer, so the software renderer.
    ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    {
        GlProbe probe;
        probe.Start();
        EXPECT_TRUE(probe.DrawsOnTheProcessor());
    }
    ::unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace kanvo
#endif
