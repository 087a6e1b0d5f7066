/*
 * Splits the colour cube into 2^depth boxes by recursion and labels each pixel with the index of a
 * box that holds it. A box is measured, then cut at the mean of the channel with the largest
 * weighted error; only boxes at full depth enter the palette. Labels are palette indices, so cells
 * and palette belong together.
 */
#include "tests/literal/literal_subdivision.h"

#include <cmath>

#include "core/color.h"
#include "core/geometry.h"

namespace kanvo::literal {

namespace {

// Truncates toward zero: weight 0.3 and sum 15 give 4. The product has to fit 32 bits, since an
// out-of-range cast is undefined.
std::int32_t WeightedError(double weight, std::int64_t sumOfSquares)
{
    return static_cast<std::int32_t>(std::trunc(weight * static_cast<double>(sumOfSquares)));
}

// Replaces the channel `shift` (0 blue, 8 green, 16 red) of `color` by that of `from`.
std::uint32_t WithChannel(std::uint32_t color, std::uint32_t from, int shift)
{
    const std::uint32_t mask = 0xFFu << shift;
    return (color & ~mask) | (from & mask);
}

void SubdivideBox(const std::uint8_t* source, std::uint32_t lo, std::uint32_t hi, int depth, int limit,
                  ChannelWeights weights, GrowableArray<ColorBox>& palette, PixelCell* cells)
{
    const ColorBox box = MeasureBox(source, lo, hi, weights);
    if (depth == limit) {
        // The palette's count is the index this box is about to get, so labelling has to come
        // before the append.
        LabelBox(source, lo, hi, palette.Count(), cells);
        palette.Append(box);
        return;
    }
    int shift = 0;  // ties go to red, then green
    if (box.redError >= box.greenError && box.redError >= box.blueError) {
        shift = 16;
    } else if (box.greenError >= box.blueError) {
        shift = 8;
    }
    // Both halves include the mean: red 0..255 with mean 100 becomes 0..100 and 100..255. A pixel
    // on the cut is counted in both and ends up with a label from the upper half, which is
    // labelled later.
    SubdivideBox(source, lo, WithChannel(hi, box.mean, shift), depth + 1, limit, weights, palette, cells);
    SubdivideBox(source, WithChannel(lo, box.mean, shift), hi, depth + 1, limit, weights, palette, cells);
}

}  // namespace

ColorBox MeasureBox(const std::uint8_t* source, std::uint32_t lo, std::uint32_t hi, ChannelWeights weights)
{
    std::int64_t count = 0, sumR = 0, sumG = 0, sumB = 0;
    for (int i = 0; i < kCanvasPixels; ++i) {
        const std::uint8_t* p = source + 4 * i;
        if (IsInsideBox(p, lo, hi)) {
            ++count;
            sumB += p[0];
            sumG += p[1];
            sumR += p[2];
        }
    }
    ColorBox box{};
    if (count == 0) {
        return box;
    }
    // Integer means round down: values 0 and 255 give 127, and their squares below sum to 16129 +
    // 16384 = 32513.
    const std::int64_t meanR = sumR / count, meanG = sumG / count, meanB = sumB / count;
    std::int64_t sqR = 0, sqG = 0, sqB = 0;
    for (int i = 0; i < kCanvasPixels; ++i) {
        const std::uint8_t* p = source + 4 * i;
        if (IsInsideBox(p, lo, hi)) {
            sqB += (p[0] - meanB) * (p[0] - meanB);
            sqG += (p[1] - meanG) * (p[1] - meanG);
            sqR += (p[2] - meanR) * (p[2] - meanR);
        }
    }
    box.mean = PackColor(static_cast<std::uint32_t>(meanR), static_cast<std::uint32_t>(meanG),
                         static_cast<std::uint32_t>(meanB));
    box.count = static_cast<std::int32_t>(count);
    box.redError = WeightedError(weights.red, sqR);
    box.greenError = WeightedError(weights.green, sqG);
    box.blueError = WeightedError(weights.blue, sqB);
    return box;
}

void LabelBox(const std::uint8_t* source, std::uint32_t lo, std::uint32_t hi, int index, PixelCell* cells)
{
    for (int i = 0; i < kCanvasPixels; ++i) {
        if (IsInsideBox(source + 4 * i, lo, hi)) {
            // Replacing the whole cell also resets a width or flag that a stage changed after an
            // earlier subdivision.
            cells[i] = PixelCell{index, 1, 0, 0};
        }
    }
}

void Subdivide(const std::uint8_t* source, int depth, ChannelWeights weights, GrowableArray<ColorBox>& palette,
               PixelCell* cells)
{
    palette.Clear();
    SubdivideBox(source, 0x000000u, 0xFFFFFFu, 0, depth, weights, palette, cells);
}

}  // namespace kanvo::literal
