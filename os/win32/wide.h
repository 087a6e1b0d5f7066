// UTF-8 text at the Windows calls: the wide form of a name and back.
#pragma once

#include <string>
#include <string_view>

#include "core/utf16.h"

namespace kanvo {

inline std::wstring Wide(std::string_view utf8)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    const std::u16string units = Utf16FromUtf8(utf8);
    return std::wstring(units.begin(), units.end());
}

inline std::string Narrow(std::wstring_view wide) { return Utf8FromUtf16(std::u16string(wide.begin(), wide.end())); }

}  // namespace kanvo
