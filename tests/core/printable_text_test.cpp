#include "core/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kanvo {
namespace {

TEST(PrintableTextTest, ControlsAndBytesThatAreNotUtf8BecomeVisibleEscapes)
{
    // Strings rather than char pointers, because an input may hold a NUL, as the row with an
    // explicit length does.
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // The two literals with 9B before 31m are split because a hex escape takes in the hex digits
    // that follow it. Backslashes stay single, so the output is for reading and cannot be decoded
    // back.
    const Case cases[] = {
        {"plain", "holiday 2024.jpg", "holiday 2024.jpg"},
        {"empty", "", ""},
        {"ESC sequence in a name", "a\x1B[31mred.png", "a\\x1b[31mred.png"},
        {"CR over the line", "good.png\rEVIL", "good.png\\x0dEVIL"},
        {"BEL and NUL", std::string("\a\0z", 3), "\\x07\\x00z"},
        {"LF and TAB", "a\nb\tc", "a\\x0ab\\x09c"},
        {"DEL", "x\x7Fy", "x\\x7fy"},
        {"raw CSI byte",
         "x\x9B"
         "31m",
         "x\\x9b31m"},
        {"CSI as UTF-8 U+009B",
         "x\xC2\x9B"
         "31m",
         "x\\u009b31m"},
        {"first and last C1", "\xC2\x80\xC2\x9F", "\\u0080\\u009f"},
        {"U+00A0 and U+00E9 stay", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},
        {"Japanese stays", "\xE5\x86\x99\xE7\x9C\x9F.jpg", "\xE5\x86\x99\xE7\x9C\x9F.jpg"},
        {"four-byte form stays", "\xF0\x9F\x96\xBC", "\xF0\x9F\x96\xBC"},
        {"highest code point stays", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"stray continuation", "a\x80z", "a\\x80z"},
        {"cut-off sequence then ASCII", "\xE5\x86z", "\\xe5\\x86z"},
        {"cut-off at the end", "z\xE5", "z\\xe5"},
        {"overlong slash, two bytes", "\xC0\xAF", "\\xc0\\xaf"},
        {"overlong NUL, two bytes", "\xC0\x80", "\\xc0\\x80"},
        {"overlong three bytes", "\xE0\x80\xAF", "\\xe0\\x80\\xaf"},
        {"overlong CSI, three bytes", "\xE0\x82\x9B", "\\xe0\\x82\\x9b"},
        {"overlong four bytes", "\xF0\x80\x80\xAF", "\\xf0\\x80\\x80\\xaf"},
        {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"bytes never in UTF-8", "\xF5\xFE\xFF", "\\xf5\\xfe\\xff"},
        {"backslash stays", "C:\\Pictures\\a.jpg", "C:\\Pictures\\a.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintableText(c.in), c.out) << c.what;
    }
}

TEST(PrintableTextTest, NothingBelowSpaceOrInTheC1RangeSurvivesAnyByte)
{
    // Every single byte and every pair: the result holds no control byte, and no
    // UTF-8 form of a C1 control.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string in{static_cast<char>(a), static_cast<char>(b)};
            const std::string out = PrintableText(in);
            for (std::size_t i = 0; i < out.size(); ++i) {
                // Where char is signed, bytes from 0x80 up are negative and would count as below
                // 0x20.
                const auto byte = static_cast<unsigned char>(out[i]);
                ASSERT_FALSE(byte < 0x20 || byte == 0x7F) << a << " " << b;
                // U+0080 to U+009F are encoded as C2 80 to C2 9F. The test is only for a second
                // byte below A0, so a raw C2 left before ASCII, as in the pair C2 41, fails too.
                ASSERT_FALSE(byte == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0)
                    << a << " " << b;
            }
        }
    }
}

}  // namespace
}  // namespace kanvo
