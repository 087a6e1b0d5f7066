#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "picture/box_filter.h"
#include "tests/support/picture_fixtures.h"

namespace kanvo {
namespace {

constexpr int kSize = 256;

std::vector<std::uint8_t> Filter(const fixtures::Picture& picture)
{
    BoxFilter filter(picture.width, picture.height);
    const std::vector<std::uint8_t> bgra = picture.Bgra();
    for (int y = 0; y < picture.height; ++y) {
        filter.AddRow(y, &bgra[static_cast<std::size_t>(y) * picture.width * 4]);
    }
    std::vector<std::uint8_t> out(kSize * kSize * 4);
    filter.Finish(out.data());
    return out;
}

// The box rule written out directly: output pixel (i, j) covers the input
// rectangle [i W / 256, (i + 1) W / 256) x [j H / 256, (j + 1) H / 256); each input
// pixel counts with the area it shares with it.  Areas are measured in units of
// 1/256 of an input pixel side times 1/W (1/H) of an output pixel side, so they
// are integers and the mean is rounded exactly (halves up).
std::vector<std::uint8_t> Oracle(const fixtures::Picture& picture)
{
    const std::int64_t w = picture.width;
    const std::int64_t h = picture.height;
    const std::vector<std::uint8_t> bgra = picture.Bgra();
    std::vector<std::uint8_t> out(kSize * kSize * 4);
    const auto overlap = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
        return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    for (std::int64_t j = 0; j < kSize; ++j) {
        for (std::int64_t i = 0; i < kSize; ++i) {
            std::int64_t sum[4] = {0, 0, 0, 0};
            std::int64_t area = 0;
            for (std::int64_t y = j * h / kSize; y <= ((j + 1) * h - 1) / kSize; ++y) {
                const std::int64_t wy = overlap(y * kSize, (y + 1) * kSize, j * h, (j + 1) * h);
                for (std::int64_t x = i * w / kSize; x <= ((i + 1) * w - 1) / kSize; ++x) {
                    const std::int64_t wx = overlap(x * kSize, (x + 1) * kSize, i * w, (i + 1) * w);
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += bgra[static_cast<std::size_t>((y * w + x) * 4 + c)] * wx * wy;
                    }
                    area += wx * wy;
                }
            }
            for (int c = 0; c < 4; ++c) {
                out[static_cast<std::size_t>((j * kSize + i) * 4 + c)] =
                    static_cast<std::uint8_t>((2 * sum[c] + area) / (2 * area));
            }
        }
    }
    return out;
}

TEST(PictureBoxFilterTest, MatchesTheExactAreaAverageForAnySize)
{
    // Fractional footprints both ways, scaling up in one direction and down in
    // the other, one-pixel-wide pictures, and the identity.
    for (const auto& [w, h] : {std::pair{37, 300}, std::pair{700, 123}, std::pair{1, 513}, std::pair{10, 7},
                               std::pair{256, 256}, std::pair{257, 255}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const fixtures::Picture picture = fixtures::Pattern(w, h, {.alpha = true});
        EXPECT_TRUE(Filter(picture) == Oracle(picture));
    }
}

TEST(PictureBoxFilterTest, UniformStaysUniformAndCheckerboardTurnsGrey)
{
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{10, 7}, std::pair{1000, 333}, std::pair{3000, 2}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const std::vector<std::uint8_t> out = Filter(fixtures::Uniform(w, h, 201, 7, 99));
        for (std::size_t k = 0; k < out.size(); k += 4) {
            ASSERT_EQ(out[k], 99);
            ASSERT_EQ(out[k + 1], 7);
            ASSERT_EQ(out[k + 2], 201);
            ASSERT_EQ(out[k + 3], 255);
        }
    }
    // A 512 x 512 checkerboard of black and white pixels (a 2 x 2 repeat): every
    // output pixel covers two of each, mean 127.5, rounded to 128.
    fixtures::Picture board(512, 512);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const std::uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
            board.Set(x, y, v, v, v);
        }
    }
    const std::vector<std::uint8_t> grey = Filter(board);
    for (std::size_t k = 0; k < grey.size(); k += 4) {
        ASSERT_EQ(grey[k], 128);
        ASSERT_EQ(grey[k + 1], 128);
        ASSERT_EQ(grey[k + 2], 128);
        ASSERT_EQ(grey[k + 3], 255);
    }
}

TEST(PictureBoxFilterTest, RowsInAnyOrderAndInterlacedPassesGiveTheSameResult)
{
    const fixtures::Picture picture = fixtures::Pattern(300, 201, {.alpha = true});
    const std::vector<std::uint8_t> bgra = picture.Bgra();
    const std::vector<std::uint8_t> expected = Filter(picture);

    BoxFilter reversed(300, 201);
    for (int y = 200; y >= 0; --y) {
        reversed.AddRow(y, &bgra[static_cast<std::size_t>(y) * 300 * 4]);
    }
    std::vector<std::uint8_t> out(kSize * kSize * 4);
    reversed.Finish(out.data());
    EXPECT_TRUE(out == expected);

    // Every second pixel of each row, then the others.
    BoxFilter sparse(300, 201);
    std::vector<std::uint8_t> half(150 * 4);
    for (int start = 0; start < 2; ++start) {
        for (int y = 0; y < 201; ++y) {
            for (int k = 0; k < 150; ++k) {
                std::memcpy(&half[static_cast<std::size_t>(k) * 4],
                            &bgra[(static_cast<std::size_t>(y) * 300 + static_cast<std::size_t>(start + 2 * k)) * 4],
                            4);
            }
            sparse.AddSparseRow(y, start, 2, 150, half.data());
        }
    }
    sparse.Finish(out.data());
    EXPECT_TRUE(out == expected);
}

}  // namespace
}  // namespace kanvo
