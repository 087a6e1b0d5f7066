// The GL question asked in a child: an answer comes back, and no process is left.
#include "present/gl_probe.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#ifndef _WIN32
#include <sys/wait.h>

#include <cerrno>
#endif

namespace kanvo {
namespace {

#ifndef _WIN32
// Whether this process has a child, ended or not.
bool HasChildren()
{
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) >= 0 || errno != ECHILD;
}
#endif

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
#ifndef _WIN32
        EXPECT_FALSE(HasChildren());
#endif
    }
    {
        // One never asked is ended with its owner.
        GlProbe probe;
        probe.Start();
    }
#ifndef _WIN32
    EXPECT_FALSE(HasChildren());
#endif
    // A video driver that cannot start: no answer, so the software renderer.
    ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    {
        GlProbe probe;
        probe.Start();
#ifndef _WIN32
        EXPECT_TRUE(probe.DrawsOnTheProcessor());
#endif
    }
    ::unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace kanvo
