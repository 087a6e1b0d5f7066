/*
 * Converts text between UTF-8 and UTF-16, one code point per round of each loop. Decoding is
 * strict about the byte form and throws through ThrowNotUtf8, while encoding accepts any sequence
 * of units. Surrogates are let through in both directions, which is what lets odd file names
 * survive the round trip.
 */
#include "core/utf16.h"

#include "core/result.h"

namespace kanvo {

namespace {

[[noreturn]] void ThrowNotUtf8(std::string_view text)
{
    throw ResultError(kInvalidArg, "'" + std::string(text) + "' is not valid UTF-8 text");
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text)
{
    std::u16string out;
    // Enough for the whole result: no sequence yields more units than it has bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        // The smallest value that needs this length; E0 80 80 decodes to 0, below 0x800, and is
        // refused as overlong.
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2;
            value = lead & 0x1Fu;
            least = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            value = lead & 0x0Fu;
            least = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4;
            value = lead & 0x07u;
            least = 0x10000;
        } else {
            // Reached by stray continuation bytes (80 to BF), by C0 and C1, which could only begin
            // overlong forms, and by F5 and up.
            ThrowNotUtf8(text);
        }
        // Must precede the loop below, which reads text[i + k] without a bounds check.
        if (text.size() - i < length) {
            ThrowNotUtf8(text);
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                ThrowNotUtf8(text);
            }
            value = (value << 6) | (next & 0x3Fu);
        }
        if (value < least || value > 0x10FFFF) {
            ThrowNotUtf8(text);
        }
        if (value >= 0x10000) {
            // U+1F600 leaves 0xF600 here: the upper ten bits 0x3D give D83D, the lower ten 0x200
            // give DE00.
            value -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (value >> 10));
            out += static_cast<char16_t>(0xDC00 + (value & 0x3FFu));
        } else {
            out += static_cast<char16_t>(value);  // a lone surrogate stays one unit
        }
        i += length;
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t value = text[i];
        // Only a high surrogate directly followed by a low one is joined; any other surrogate
        // falls through to the three-byte branch.
        if (value >= 0xD800 && value < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            value = 0x10000 + ((value - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (value < 0x80) {
            out += static_cast<char>(value);
        } else if (value < 0x800) {
            out += static_cast<char>(0xC0 | (value >> 6));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            out += static_cast<char>(0xE0 | (value >> 12));
            out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (value >> 18));
            out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return out;
}

}  // namespace kanvo
