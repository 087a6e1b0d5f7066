/*
 * Turns Windows error numbers into result codes and readable text, which ThrowWin32Error joins
 * into one exception.
 */
#include "os/win32/system_error.h"

#include "os/win32/wide.h"

namespace kanvo {

HRESULT ResultFromWin32(DWORD error) noexcept
{
    // Error 5, for example, gives 0x80070005.
    return error == 0 ? kFail : static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}

std::string SystemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address through the cast pointer, so
    // LocalFree must release it; inserts stay unexpanded because no arguments are passed.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    ::LocalFree(text);
    // System messages usually end in a full stop and a line break.
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    if (message.empty()) {
        return "Windows error " + std::to_string(error);
    }
    return Narrow(message);
}

void ThrowWin32Error(DWORD error, const std::string& what, const std::string& path)
{
    throw ResultError(ResultFromWin32(error), what + " '" + path + "': " + SystemMessage(error));
}

}  // namespace kanvo
