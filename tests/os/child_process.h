// Runs part of a test in a forked child: bounded in time (an operation that would
// hang is killed and reported), and optionally as an unprivileged user, so that
// a test run as root sees the file system as an ordinary user does.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace kanvo::test {

// The user a child runs as when privileges are dropped ("nobody").
struct Unprivileged {
    uid_t uid = 65534;
    gid_t gid = 65534;
};

inline Unprivileged NobodyUser()
{
    Unprivileged user;
    if (const passwd* entry = ::getpwnam("nobody")) {
        user.uid = entry->pw_uid;
        user.gid = entry->pw_gid;
    }
    return user;
}

// Exit codes of RunInChild besides the body's own.
inline constexpr int kChildTimedOut = 124;
inline constexpr int kChildCannotDrop = 125;
inline constexpr int kChildCrashed = 126;

// Runs body in a child process and returns its result (0 for success by
// convention), kChildTimedOut when it did not end within timeoutSeconds (it is
// then killed), kChildCrashed when a signal ended it. With user set, the child
// first gives up root for that user and its group, and fails with
// kChildCannotDrop when it cannot (a process that is not root runs as itself:
// then it is unprivileged already).
inline int RunInChild(const std::function<int()>& body, int timeoutSeconds = 10, const Unprivileged* user = nullptr)
{
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (user != nullptr && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0 ||
                ::setuid(0) == 0) {
                ::_exit(kChildCannotDrop);
            }
        }
        ::_exit(body());
    }
    const timespec pause{0, 10 * 1000 * 1000};
    for (int waited = 0; waited < timeoutSeconds * 100; ++waited) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : kChildCrashed;
        }
        ::nanosleep(&pause, nullptr);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return kChildTimedOut;
}

}  // namespace kanvo::test
