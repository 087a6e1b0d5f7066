// Area-average (box) scaling of a W x H picture to the 256 x 256 source size.
//
// Output pixel (i, j) covers the input rectangle [i W / 256, (i + 1) W / 256) x
// [j H / 256, (j + 1) H / 256); its value is the exact area-weighted mean of the
// input pixels it covers, rounded to nearest (halves up).  Footprints never reach
// past the picture's edge, so mirroring the edge samples has nothing to add.  The
// arithmetic is integer only: weights are overlaps measured in 1/256 of an input
// pixel and 1/W of an output pixel, so results are exact and deterministic, a
// picture that is already 256 x 256 comes out unchanged and scaling up by an
// integer factor repeats each input pixel.
//
// Rows may be fed in any order (bottom-up files need no flipping), each input
// pixel exactly once; pixels never fed count as zero.
#pragma once

#include <cstdint>
#include <vector>

#include "core/cancel_flag.h"

namespace kanvo {

class BoxFilter {
public:
    static constexpr int kSize = 256;

    // `width` and `height` from 1 to kMaxPictureSide.  Once `cancel` is set,
    // adding a row throws ResultError(kAborted) (null: never).
    BoxFilter(int width, int height, const CancelFlag* cancel = nullptr);

    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }

    // Adds input row `y`: `width` pixels of 4 bytes (blue, green, red, alpha).
    void AddRow(int y, const std::uint8_t* bgra);

    // Adds `count` pixels of row `y` at x = x0, x0 + step, ... (an interlaced
    // pass); `bgra` holds them packed.
    void AddSparseRow(int y, int x0, int step, int count, const std::uint8_t* bgra);

    // Writes the 256 x 256 result, 4 bytes a pixel, rows of 1024 bytes, top first.
    void Finish(std::uint8_t* out) const;

private:
    // One overlap of an input index with an output index, weight in 1/256 of an
    // input pixel times 1/size of an output pixel (see the class comment).
    struct Span {
        std::int32_t in;
        std::int32_t out;
        std::uint32_t weight;
    };

    static std::vector<Span> MakeSpans(int size);
    void AccumulateRow(int y);

    int width_;
    int height_;
    const CancelFlag* cancel_;
    std::vector<Span> columns_;
    std::vector<Span> rows_;
    std::vector<std::int32_t> rowFirst_;  // first span of each input row (+1 sentinel)
    std::vector<std::int32_t> columnFirst_;
    std::vector<std::uint32_t> line_;  // horizontal sums of the current row
    std::vector<std::uint64_t> sums_;  // 256 x 256 x 4 weighted sums
};

}  // namespace kanvo
