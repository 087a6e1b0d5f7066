// UTF-8 <-> UTF-16 conversion for the wide-character calls of Windows: file names
// are UTF-8 everywhere inside the program and UTF-16 at the system's edge.
//
// Windows file names are sequences of 16-bit units that need not be valid UTF-16
// (a lone surrogate is allowed), so the conversion keeps lone surrogates as their
// three-byte generalised UTF-8 form both ways: every name the system yields comes
// back to the same units.
#pragma once

#include <string>
#include <string_view>

namespace kanvo {

// Throws ResultError(kInvalidArg) naming the text for bytes that are not UTF-8
// (overlong forms, truncated sequences, values past U+10FFFF, stray bytes).
std::u16string Utf16FromUtf8(std::string_view text);

std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace kanvo
