// The stroke widths of the region fill: every connected piece of a colour region,
// measured within a 99 x 99 window around the first of its pixels met row by row,
// gets a width from its size, and its pixels get that width as the width of the
// stroke that starts there (wide pieces only on every s-th diagonal).
#pragma once

#include <cstdint>

namespace kanvo {

// Entries of the flood work list that AssignPieceWidths needs: each pixel of the
// 99 x 99 window joins at most twice (from the runs above and below it), the seed
// once, and one slot takes the unconditional write after the last start.
constexpr int kFloodCapacity = 2 * 99 * 99 + 2;

// The stroke width of a piece of `area` pixels: trunc(0.1 x sqrt(area)) from 100
// pixels on, else 1 (1 below 400, 2 from 400, 3 from 900, at most 9).
std::int32_t PieceStrokeWidth(int area);

// Visits the 65536 pixels row by row and gives each pixel whose filled flag is
// clear, and the rest of its piece within the seed's window, its width: a
// measuring flood over unvisited pixels sets `visited` (never cleared) and counts
// the piece, a filling flood over unfilled pixels sets `filled` and `width`.
// `labels`, `width`, `visited`, `filled` hold 65536 entries (index y * 256 + x;
// visited and filled start cleared), `work` kFloodCapacity entries.
void AssignPieceWidths(const std::uint16_t* labels, std::uint8_t* width, std::uint8_t* visited,
                       std::uint8_t* filled, std::uint32_t* work);

}  // namespace kanvo
