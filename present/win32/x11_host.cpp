#include "present/x11_host.h"

#include <windows.h>

#include <cstdint>

// Hosting in a foreign window on Windows: the preview's child window, of the
// class "DIDOPreviewWindowClass" and named "DIDOPreviewWindow", at (0, 0) in the
// parent and as large as it, visible, no menu. SDL then draws into it (SDL takes
// over its window procedure). The parent may belong to another process, such as
// the display settings; the run ends when the parent or the child goes away, and
// the child follows the parent's size. The root-window parent of X11 hosts is the
// desktop window here.

namespace kanvo {

namespace {

constexpr wchar_t kClassName[] = L"DIDOPreviewWindowClass";
constexpr wchar_t kWindowName[] = L"DIDOPreviewWindow";

HWND AsWindow(std::uint64_t handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)); }

std::string LastErrorText(const char* what)
{
    const DWORD error = ::GetLastError();
    return std::string(what) + " (Windows error " + std::to_string(error) + ")";
}

HRESULT LastErrorResult()
{
    const DWORD error = ::GetLastError();
    return error == 0 ? kFail : static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}

}  // namespace

X11Host::~X11Host() { Close(); }

HRESULT X11Host::CreateChild(std::uint64_t parentWindow, std::string* problem)
{
    Close();
    if (parentWindow == 0) {
        *problem = "no parent window was given (window handle 0)";
        return static_cast<HRESULT>(0x80070578u);  // invalid window handle
    }
    HWND parentHandle = parentWindow == kRootWindowParent ? ::GetDesktopWindow() : AsWindow(parentWindow);
    if (!::IsWindow(parentHandle)) {
        *problem = "no such window: " + std::to_string(parentWindow);
        return static_cast<HRESULT>(0x80070578u);
    }
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    if (::RegisterClassW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        *problem = LastErrorText("cannot register the preview window class");
        return LastErrorResult();
    }
    // The parent's client area, which the child fills (a parent with a frame
    // would clip a child of its outer size).
    RECT rect{};
    ::GetClientRect(parentHandle, &rect);
    const HWND created =
        ::CreateWindowExW(0, kClassName, kWindowName, WS_CHILD | WS_VISIBLE, 0, 0, rect.right - rect.left,
                          rect.bottom - rect.top, parentHandle, nullptr, instance, nullptr);
    if (created == nullptr) {
        *problem = LastErrorText("cannot create the preview window");
        return LastErrorResult();
    }
    parent = reinterpret_cast<std::uintptr_t>(parentHandle);
    child = reinterpret_cast<std::uintptr_t>(created);
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    gone = false;
    return kOk;
}

bool X11Host::Poll(bool* resized)
{
    *resized = false;
    if (child == 0 || gone) {
        return false;
    }
    if (!::IsWindow(AsWindow(parent)) || !::IsWindow(AsWindow(child))) {
        gone = true;
        return false;
    }
    RECT rect{};
    if (::GetClientRect(AsWindow(parent), &rect) && (rect.right != width || rect.bottom != height) && rect.right > 0 &&
        rect.bottom > 0) {
        width = rect.right;
        height = rect.bottom;
        ::MoveWindow(AsWindow(child), 0, 0, width, height, TRUE);
        *resized = true;
    }
    return true;
}

void X11Host::Close() noexcept
{
    if (child != 0 && ::IsWindow(AsWindow(child))) {
        ::DestroyWindow(AsWindow(child));
    }
    child = 0;
    parent = 0;
    width = height = 0;
    gone = false;
}

std::uint64_t X11Host::ActiveWindow() { return reinterpret_cast<std::uintptr_t>(::GetForegroundWindow()); }

void X11Host::KeepRunningThroughErrors() {}

void X11Host::AskFullScreen(void*, std::uint64_t) {}

}  // namespace kanvo
