// The saver's host in the Wine tests: a window of its own, like the display
// settings' little screen, with `kanvo.scr /p <handle>` started inside it.
//   kanvo-preview-host SCR_PATH [colon | desktop]
//   kanvo-preview-host SCR_PATH config [close|escape|ok|cancel|fail]
// The preview form (with "colon": `/p:<handle>`, the other form Windows passes)
// checks that the saver makes its child window "DIDOPreviewWindow" of the class
// "DIDOPreviewWindowClass" filling the window, that it keeps running, and that it
// ends with exit code 0 when the window is destroyed.
// What the child shows cannot be seen there: Wine draws a window whose top-level
// window belongs to another process into nothing, and reading the child back
// from the host gives the host's own background. The desktop form gives the
// saver the desktop window as the parent (`/p <desktop>`), which makes the child
// a top-level window of the saver's own that Wine shows on the screen, and reads
// it back from the screen: the preview paints when it shows many colours, and
// more than a hundredth of its pixels change in three seconds.
// The config form starts `kanvo.scr /c:<handle>` for the host window while
// another window of its own is in the foreground, checks that the host (not the
// window in front) is disabled and the saver's window topmost while it runs, ends
// the run the way named (default close: WM_CLOSE; escape: the Escape key; ok and
// cancel: a click on the button; fail: the saver fails, as it does without
// pictures, and its message box is answered), and checks that the host is usable
// again after the run (for fail: already while the box is shown, with the saver's
// window hidden). Prints each finding; exit code 0 when all hold.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Handles this thread's messages for the given time: the saver's child window
// talks to its parent's thread while it is made and resized.
void Pump(DWORD milliseconds)
{
    const DWORD until = GetTickCount() + milliseconds;
    while (static_cast<LONG>(until - GetTickCount()) > 0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// A rectangle of the screen, one 0x00RRGGBB value a pixel, row after row.
std::vector<std::uint32_t> ScreenPixels(const RECT& rect)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC source = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, source);
    for (std::uint32_t& pixel : pixels) {
        pixel &= 0xFFFFFFu;
    }
    return pixels;
}

std::size_t DistinctColours(std::vector<std::uint32_t> pixels)
{
    std::sort(pixels.begin(), pixels.end());
    return static_cast<std::size_t>(std::unique(pixels.begin(), pixels.end()) - pixels.begin());
}

std::size_t ChangedPixels(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after)
{
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        changed += before[i] != after[i] ? 1 : 0;
    }
    return changed;
}

bool Start(const std::string& command, PROCESS_INFORMATION* process)
{
    std::string line = command;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, process)) {
        std::fprintf(stderr, "cannot start %s\n", command.c_str());
        return false;
    }
    return true;
}

// Waits for the saver's end while handling messages; false when it did not end.
bool AwaitEnd(const PROCESS_INFORMATION& process, DWORD* code)
{
    for (int i = 0; i < 150; ++i) {
        Pump(100);
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, code);
            return true;
        }
    }
    TerminateProcess(process.hProcess, 99);
    return false;
}

// A left click at a client position of the saver's window, as the window's own
// messages: the pointer moves there, the button goes down and up.
void Click(HWND window, int x, int y)
{
    const LPARAM at = MAKELPARAM(x, y);
    PostMessageW(window, WM_MOUSEMOVE, 0, at);
    Pump(200);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    Pump(100);
    PostMessageW(window, WM_LBUTTONUP, 0, at);
}

// A key press and release, with the key's scan code where the window reads it.
void Key(HWND window, WPARAM key)
{
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(window, WM_KEYDOWN, key, scan | 1);
    Pump(50);
    PostMessageW(window, WM_KEYUP, key, scan | (1u << 31) | (1u << 30) | 1);
}

// The saver's window: a window "Kanvo" that is not a dialog box.
HWND FindSaver()
{
    for (HWND window = FindWindowW(nullptr, L"Kanvo"); window != nullptr;
         window = FindWindowExW(nullptr, window, nullptr, L"Kanvo")) {
        wchar_t className[64] = {};
        GetClassNameW(window, className, 64);
        if (std::wstring(className) != L"#32770") {
            return window;
        }
    }
    return nullptr;
}

int RunConfig(HWND host, HWND front, const char* scr, const std::string& how)
{
    // Another window in front: the saver must take the window it is given.
    SetForegroundWindow(front);
    Pump(200);
    PROCESS_INFORMATION process{};
    if (!Start(std::string("\"") + scr +
                   "\" /c:" + std::to_string(static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(host))),
               &process)) {
        return 1;
    }
    bool ok = true;
    HWND saver = nullptr;
    HWND box = nullptr;
    for (int i = 0; i < 150 && saver == nullptr && box == nullptr; ++i) {
        Pump(100);
        saver = FindSaver();
        if (how == "fail") {
            box = FindWindowW(L"#32770", L"Kanvo");
        }
    }
    if (how == "fail") {
        for (int i = 0; i < 150 && box == nullptr; ++i) {
            Pump(100);
            box = FindWindowW(L"#32770", L"Kanvo");
        }
        if (box == nullptr) {
            std::printf("no message box of the failure\n");
            ok = false;
        } else {
            Pump(500);
            const bool enabled = IsWindowEnabled(host) != 0;
            saver = FindSaver();
            const bool hidden = saver == nullptr || !IsWindowVisible(saver);
            const bool below = saver == nullptr || (GetWindowLongPtrW(saver, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0;
            std::printf("message box shown: host window %s, saver's window %s, %s\n",
                        enabled ? "enabled again" : "still disabled", hidden ? "hidden" : "still shown",
                        below ? "not topmost" : "still topmost");
            ok = ok && enabled && hidden && below;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    } else if (saver == nullptr) {
        std::printf("no window \"Kanvo\" of the configuration mode\n");
        ok = false;
    } else {
        Pump(1500);
        const bool disabled = !IsWindowEnabled(host);
        const bool frontUsable = IsWindowEnabled(front) != 0;
        const bool topmost = (GetWindowLongPtrW(saver, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        std::printf("host window %s, the window in front %s, saver's window %s\n",
                    disabled ? "disabled" : "still enabled", frontUsable ? "enabled" : "disabled",
                    topmost ? "topmost" : "not topmost");
        ok = ok && disabled && frontUsable && topmost;
        // The dialog's buttons, in the window's client pixels (its corner is at
        // 20, 20): OK, Cancel.
        if (how == "escape") {
            Key(saver, VK_ESCAPE);
        } else if (how == "ok") {
            Click(saver, 100, 350);
        } else if (how == "cancel") {
            Click(saver, 200, 350);
        } else {
            PostMessageW(saver, WM_CLOSE, 0, 0);
        }
    }
    DWORD code = 0;
    const DWORD expected = how == "fail" ? 2 : 0;
    if (!AwaitEnd(process, &code)) {
        std::printf("saver did not end (%s)\n", how.c_str());
        ok = false;
    } else {
        const bool enabled = IsWindowEnabled(host) != 0;
        std::printf("saver ended (%s) with exit code %lu, host window %s\n", how.c_str(), code,
                    enabled ? "enabled again" : "still disabled");
        ok = ok && code == expected && enabled;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DestroyWindow(front);
    DestroyWindow(host);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string form = argc >= 3 ? argv[2] : "";
    if (argc > 4 || (argc == 3 && form != "config" && form != "colon" && form != "desktop") ||
        (argc == 4 && form != "config")) {
        std::fprintf(stderr,
                     "usage: kanvo-preview-host SCR_PATH [colon | desktop | config [close|escape|ok|cancel|fail]]\n");
        return 2;
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KanvoPreviewHost";
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&windowClass);
    HWND host = CreateWindowExW(0, L"KanvoPreviewHost", L"Preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320,
                                260, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (host == nullptr) {
        std::fprintf(stderr, "cannot create the host window\n");
        return 1;
    }
    if (form == "config") {
        HWND front = CreateWindowExW(0, L"KanvoPreviewHost", L"In front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 40,
                                     240, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
        return RunConfig(host, front, argv[1], argc == 4 ? argv[3] : "close");
    }
    const bool onDesktop = form == "desktop";
    const HWND parent = onDesktop ? GetDesktopWindow() : host;
    if (onDesktop) {
        ShowWindow(host, SW_HIDE);  // nothing of the host's over the preview
    }
    RECT client{};
    GetClientRect(parent, &client);

    PROCESS_INFORMATION process{};
    if (!Start(std::string("\"") + argv[1] + (form == "colon" ? "\" /p:" : "\" /p ") +
                   std::to_string(static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(parent))),
               &process)) {
        return 1;
    }
    bool ok = true;
    HWND child = nullptr;
    for (int i = 0; i < 150 && child == nullptr; ++i) {
        Pump(100);
        child = FindWindowExW(parent, nullptr, L"DIDOPreviewWindowClass", L"DIDOPreviewWindow");
    }
    if (child == nullptr) {
        std::printf("no child window DIDOPreviewWindow in the %s window\n", onDesktop ? "desktop" : "host");
        ok = false;
    } else {
        Pump(4000);
        RECT rect{};
        GetClientRect(child, &rect);
        const bool fills = rect.right == client.right && rect.bottom == client.bottom;
        std::printf("child window %ldx%ld in a client area of %ldx%ld: %s\n", rect.right, rect.bottom, client.right,
                    client.bottom, fills ? "fills it" : "does not fill it");
        ok = ok && fills;
        if (onDesktop) {
            // A flat or a black window has few colours; a painting has many, and
            // goes on.
            MapWindowPoints(child, nullptr, reinterpret_cast<POINT*>(&rect), 2);
            const std::vector<std::uint32_t> first = ScreenPixels(rect);
            Pump(3000);
            const std::vector<std::uint32_t> second = ScreenPixels(rect);
            const std::size_t colours[] = {DistinctColours(first), DistinctColours(second)};
            const std::size_t changed = ChangedPixels(first, second);
            std::printf("the preview shows %lu and then %lu colours; %lu of %lu pixels changed in 3 s\n",
                        static_cast<unsigned long>(colours[0]), static_cast<unsigned long>(colours[1]),
                        static_cast<unsigned long>(changed), static_cast<unsigned long>(first.size()));
            ok = ok && colours[0] > 16 && colours[1] > 16 && changed * 100 > first.size();
        }
        const bool running = WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
        std::printf("saver %s\n", running ? "still running" : "already ended");
        ok = ok && running;
    }
    if (onDesktop) {
        // The desktop stays: nothing ends this run but the host.
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, 15000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        DestroyWindow(host);
        return ok ? 0 : 1;
    }
    DestroyWindow(host);
    Pump(100);
    DWORD waited = WaitForSingleObject(process.hProcess, 15000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    if (waited != WAIT_OBJECT_0) {
        std::printf("saver did not end with its window\n");
        TerminateProcess(process.hProcess, 99);
        ok = false;
    } else {
        std::printf("saver ended with exit code %lu\n", code);
        ok = ok && code == 0;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ok ? 0 : 1;
}
