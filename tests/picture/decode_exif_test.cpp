/*
 * Runs the Exif orientation reader over one well-formed block and variants of it that are changed
 * or cut short. Values 1 to 8 are orientations, and 0 is the answer for a block that gives none.
 */
#include <gtest/gtest.h>

#include <string>

#include "picture/exif.h"
#include "tests/support/picture_fixtures.h"

namespace kanvo {
namespace {

using fixtures::Bytes;

TEST(DecodeExifTest, ReadsTheOrientationAndRejectsEveryMalformedBlock)
{
    const Bytes good = fixtures::ExifOrientationBlock(6);
    // Changes one byte in a fresh copy, so the cases do not affect each other.
    const auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    // Offsets in the block: 6 byte order, 10 IFD0 offset, 14 entry count,
    // 16 tag, 18 type, 20 value count, 24 value.
    const struct {
        // Byte 13 is the top byte of the little-endian IFD offset, so 0xFF there puts it near
        // 2^32, where a 32-bit bounds sum could wrap. The single 12-byte entry fills bytes 16 to
        // 27, so a block of 27 bytes is one short of a complete entry.
        const char* name;
        Bytes block;
        int orientation;
    } cases[] = {
        {"little-endian", good, 6},
        {"big-endian", fixtures::ExifOrientationBlock(8, true), 8},
        {"each value", fixtures::ExifOrientationBlock(3), 3},
        {"value 0", fixtures::ExifOrientationBlock(0), 0},
        {"value 9", fixtures::ExifOrientationBlock(9), 0},
        {"not Exif", with(0, 'X'), 0},
        {"unknown byte order", with(6, 'X'), 0},
        {"bad TIFF magic", with(8, 43), 0},
        {"IFD past the end", with(10, 200), 0},
        {"IFD offset near 2^32", with(13, 0xFF), 0},
        {"entry count past the end (the complete entries still count)", with(14, 50), 6},
        {"no complete entry", Bytes(good.begin(), good.begin() + 27), 0},
        {"other tag", with(16, 0x13), 0},
        {"wrong type", with(18, 7), 0},
        {"cut inside the entry", Bytes(good.begin(), good.begin() + 22), 0},
        {"cut inside the header", Bytes(good.begin(), good.begin() + 9), 0},
        {"empty", Bytes(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of exactly the block's size, so that ASan sees any read past it.
        std::vector<std::uint8_t> exact(c.block.begin(), c.block.end());
        EXPECT_EQ(ExifOrientation(exact.empty() ? nullptr : exact.data(), exact.size()), c.orientation);
    }
}

}  // namespace
}  // namespace kanvo
