// The stroke widths of the region fill: every connected piece of a colour region,
// measured within a 99 x 99 window around the first of its pixels met row by row,
// gets a width from its size, and its pixels get that width as the width of the
// stroke that starts there (wide pieces only on every s-th diagonal).
#pragma once

#include <cstdint>

namespace kanvo {

// Entries of the flood work list that AssignPieceWidths needs.  A flood reaches
// only its seed's row and the 49 below (everything before the seed is done), 99
// columns wide; each of those pixels joins the list at most twice (from the one
// run above and the one run below that hold its column), the seed once.
constexpr int kFloodCapacity = 2 * 99 * 50 + 1;

// The stroke width of a piece of `area` pixels: trunc(0.1 x sqrt(area)) from 100
// pixels on, else 1 (1 below 400, 2 from 400, 3 from 900, at most 9).
std::int32_t PieceStrokeWidth(int area);

// Visits the 65536 pixels row by row and gives each pixel whose filled flag is
// clear, and the rest of its piece within the seed's window, its width: a
// measuring flood over unvisited pixels sets `visited` (never cleared) and counts
// the piece, a filling flood over unfilled pixels sets `filled` and `width`.
// `labels`, `width`, `visited`, `filled` hold 65536 entries (index y * 256 + x;
// visited and filled start cleared), `work` kFloodCapacity entries.
// As both flags start cleared, the two floods from a seed always cover the same
// piece, and every pixel ends visited and filled; the flags are only written.
void AssignPieceWidths(const std::uint16_t* labels, std::uint8_t* width, std::uint8_t* visited, std::uint8_t* filled,
                       std::uint32_t* work);

}  // namespace kanvo
