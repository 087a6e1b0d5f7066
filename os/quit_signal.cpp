/*
 * Turns the two signals into a flag that stays set and a pipe that becomes readable.
 * RaiseQuitSignal runs the same handler, so a raised request looks just like a delivered one.
 * Nothing here clears the flag or empties the pipe.
 */
#include "os/quit_signal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace kanvo {

namespace {

volatile sig_atomic_t signalled = 0;
std::atomic<int> pipeRead{-1};
std::atomic<int> pipeWrite{-1};
std::atomic<bool> installed{false};

void OnQuitSignal(int)
{
    // The write below may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    signalled = 1;
    const int fd = pipeWrite.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already wakes any reader; the result does not matter.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

bool InstallQuitSignalHandlers() noexcept
{
    if (installed.exchange(true)) {
        return true;
    }
    int fds[2];
    // Without a pipe both ends stay -1 and the flag alone reports a signal.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        pipeRead.store(fds[0]);
        pipeWrite.store(fds[1]);
    }
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait interrupted by the signal returns at once.
    action.sa_flags = 0;
    const bool ok = ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
    return ok;
}

void RestoreDefaultQuitSignals() noexcept
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

bool QuitSignalled() noexcept { return signalled != 0; }

int QuitSignalFd() noexcept { return pipeRead.load(); }

void RaiseQuitSignal() noexcept { OnQuitSignal(0); }

}  // namespace kanvo
