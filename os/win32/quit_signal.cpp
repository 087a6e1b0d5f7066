#include "os/quit_signal.h"

#include <windows.h>

#include <atomic>

// A request to end the run on Windows: Ctrl+C, Ctrl+Break, closing the console
// or logging off, when the saver runs with a console. The handler runs on a
// thread of its own and only sets the flag; the main loop ends the run the
// normal way. There is no descriptor to wait on.

namespace kanvo {

namespace {

std::atomic<bool> quit{false};
std::atomic<bool> installed{false};
std::atomic<bool> restored{false};

BOOL WINAPI OnConsoleEvent(DWORD) noexcept
{
    if (restored.load()) {
        return FALSE;  // the system's default: the process ends
    }
    quit.store(true);
    return TRUE;
}

}  // namespace

bool InstallQuitSignalHandlers() noexcept
{
    if (installed.exchange(true)) {
        return true;
    }
    return ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE) != 0;
}

bool QuitSignalled() noexcept { return quit.load(); }

int QuitSignalFd() noexcept { return -1; }

void RestoreDefaultQuitSignals() noexcept { restored.store(true); }

void RaiseQuitSignal() noexcept { quit.store(true); }

}  // namespace kanvo
