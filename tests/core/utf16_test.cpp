#include "core/utf16.h"

#include <gtest/gtest.h>

#include "core/result.h"

namespace kanvo {
namespace {

TEST(Utf16Test, RoundTripsEveryLengthAndLoneSurrogates)
{
    // One-, two-, three- and four-byte forms; a pair for U+1F5BC.
    const std::string text = "a\xC3\xA9\xE5\x86\x99\xE7\x9C\x9F\xF0\x9F\x96\xBC";
    const std::u16string units = Utf16FromUtf8(text);
    EXPECT_EQ(units, (std::u16string{u'a', 0x00E9, 0x5199, 0x771F, 0xD83D, 0xDDBC}));
    EXPECT_EQ(Utf8FromUtf16(units), text);
    // A lone surrogate, as a Windows file name may hold, comes back as it was.
    const std::u16string lone{u'x', 0xD800, u'y', 0xDC01};
    EXPECT_EQ(Utf16FromUtf8(Utf8FromUtf16(lone)), lone);
}

TEST(Utf16Test, RefusesBytesThatAreNotUtf8)
{
    for (const char* bad : {"\x80", "\xC0\xAF", "\xE5\x86", "\xF4\x90\x80\x80", "\xFF", "ab\xE5\x86x"}) {
        EXPECT_THROW(Utf16FromUtf8(bad), ResultError) << bad;
    }
}

}  // namespace
}  // namespace kanvo
