/*
 * Tells whether OpenGL runs on a software renderer, by making a context on a hidden window and
 * searching the renderer's name. Outside Windows, Start forks a child that asks and sends one byte
 * through a pipe, so the caller can go on meanwhile; DrawsOnTheProcessor collects the byte, or
 * asks in-process if there is no child. On Windows the question is asked in-process at the first
 * call. The answer is kept for later calls.
 */
#include "present/gl_probe.h"

#include <SDL.h>

#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#endif

namespace kanvo {

namespace {

// How long the parent waits for the child's answer: a GL driver's start takes a
// few hundred milliseconds on a loaded machine.
constexpr int kAnswerMilliseconds = 3000;

}  // namespace

// Gives false when the window, the context or the name cannot be had, so "not software" also
// covers "could not tell".
bool GlRendererIsSoftware()
{
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (probe == nullptr) {
        return false;
    }
    bool software = false;
    SDL_GLContext context = SDL_GL_CreateContext(probe);
    if (context != nullptr) {
        using GetString = const unsigned char* (*)(unsigned int);
        const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        constexpr unsigned int kGlRenderer = 0x1F01;
        const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
        if (name != nullptr) {
            const char* text = reinterpret_cast<const char*>(name);
            software = SDL_strstr(text, "llvmpipe") != nullptr || SDL_strstr(text, "softpipe") != nullptr ||
                SDL_strstr(text, "Software Rasterizer") != nullptr || SDL_strstr(text, "swrast") != nullptr;
        }
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return software;
}

#ifdef _WIN32

GlProbe::~GlProbe() = default;
void GlProbe::Start() noexcept {}

bool GlProbe::DrawsOnTheProcessor()
{
    if (!answered) {
        answer = GlRendererIsSoftware();
        answered = true;
    }
    return answer;
}

#else

// Kills and reaps a child whose answer was never collected, so that no zombie remains. After
// DrawsOnTheProcessor has collected it, both members are -1 and nothing happens.
GlProbe::~GlProbe()
{
    if (readEnd >= 0) {
        ::close(readEnd);
    }
    if (childPid > 0) {
        ::kill(childPid, SIGKILL);
        while (::waitpid(childPid, nullptr, 0) < 0 && errno == EINTR) {}
    }
}

void GlProbe::Start() noexcept
{
    if (childPid > 0 || answered) {
        return;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return;  // asked in-process later
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    if (pid == 0) {
        // The child: its own connection to the display, one question, one byte.
        ::close(ends[0]);
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Default priority lets an SDL_VIDEODRIVER set in the environment win.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
        char reply = '?';
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            reply = GlRendererIsSoftware() ? 's' : 'h';
        }
        // The child leaves by _exit, which skips the exit handlers and stdio buffers it inherited
        // from the parent.
        while (::write(ends[1], &reply, 1) < 0 && errno == EINTR) {}
        ::_exit(0);
    }
    ::close(ends[1]);
    childPid = pid;
    readEnd = ends[0];
}

bool GlProbe::DrawsOnTheProcessor()
{
    if (answered) {
        return answer;
    }
    answered = true;
    if (childPid <= 0) {
        // No child could be made: ask here, as before.
        answer = GlRendererIsSoftware();
        return answer;
    }
    char reply = '?';
    pollfd ready{readEnd, POLLIN, 0};
    int polled;
    while ((polled = ::poll(&ready, 1, kAnswerMilliseconds)) < 0 && errno == EINTR) {}
    if (polled > 0) {
        // If the child died without writing, read meets end of file, since the parent closed its
        // own write end, and `reply` stays '?'.
        while (::read(readEnd, &reply, 1) < 0 && errno == EINTR) {}
    }
    ::close(readEnd);
    readEnd = -1;
    // A child stuck in the driver would make the waitpid below block forever, so it is killed
    // first.
    if (reply == '?') {
        ::kill(childPid, SIGKILL);
    }
    while (::waitpid(childPid, nullptr, 0) < 0 && errno == EINTR) {}
    childPid = -1;
    // Only 'h' counts as hardware: a timeout, a crash or a failed video start all give true,
    // unlike a failed in-process query, which gives false.
    answer = reply != 'h';
    return answer;
}

#endif

}  // namespace kanvo
