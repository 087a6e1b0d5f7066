// Windows error numbers as result codes and messages.
#pragma once

#include <windows.h>

#include <string>

#include "core/result.h"

namespace kanvo {

// The result code of a Windows error number: its low 16 bits with 0x80070000, or
// kFail for 0.
HRESULT ResultFromWin32(DWORD error) noexcept;

// The system's one-line description of an error number, in UTF-8.
std::string SystemMessage(DWORD error);

// Throws ResultError for the error: "<what> '<path>': <system message>".
[[noreturn]] void ThrowWin32Error(DWORD error, const std::string& what, const std::string& path);

}  // namespace kanvo
