// A painting's strokes as an SVG document: each stroke a straight line element
// with butt ends, in drawing order, over a white 256 x 256 view box, and the
// writing of such documents (gzip-compressed for .svgz names).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry.h"

namespace kanvo {

// One stroke as the line drawer received it: canvas coordinates (texel centres
// on whole numbers), its width and its colour 0xAARRGGBB.
struct PaintedStroke {
    Vec2 p0;
    Vec2 p1;
    float width;
    std::uint32_t argb;
    friend bool operator==(const PaintedStroke&, const PaintedStroke&) = default;
};

// `value` rounded to two decimals and written as short as it can be: "12",
// "12.5", ".25", "-.5", "0".
std::string SvgNumber(double value);

// The colour's RGB as "#rgb" when each channel is a doubled hex digit, else
// "#rrggbb".
std::string SvgColor(std::uint32_t argb);

// The document: a white background, then one <line> a stroke, with its width,
// colour and opacity (alpha / 255), in the 256 x 256 view box stretched to
// `width` x `height` (the picture's proportions, see SvgPictureSize), as the
// saver stretches its canvas.  Runs of strokes sharing a value share one <g>
// where that is shorter than repeating it.  The canvas samples each texel at its
// centre, which in the view box lies at (x + 0.5, y + 0.5): the lines are moved
// by half a unit.  The lines ask for crisp edges (shape-rendering="crispEdges"),
// which renderers draw without antialiasing, as the line drawer does: smoothed
// edges of the tens of thousands of translucent dabs add up to a mean of 1.5 to
// 3.5 levels away from the canvas on photographs, crisp ones to about 0.5.  A
// stroke with a non-finite number draws nothing on the canvas and is left out.
std::string PaintingSvg(const std::vector<PaintedStroke>& strokes, int width = kCanvasSize, int height = kCanvasSize);

// The document size for a picture of `width` x `height`: its proportions with
// the shorter side 256 (the longer at most 16 times that); 256 x 256 for an
// unknown size (0).
std::pair<int, int> SvgPictureSize(int width, int height);

// True for the names --svg takes: ending in ".svg" or ".svgz".
bool IsSvgName(const std::string& name);
// The file of the `picture`-th painted picture (from 1): "out.svg" gives
// "out-0001.svg", "a/b.svgz" gives "a/b-0012.svgz" for 12.
std::string NumberedSvgName(const std::string& name, int picture);

// Writes `document` to `path` (gzip-compressed when the name ends in ".svgz")
// through `path` + ".part", renamed into place once complete, so that the file is
// whole or absent.  Raises ResultError naming the file and the reason.
void WriteSvgFile(const std::string& path, const std::string& document);

// Checks, before any painting, that `path`'s folder takes a file: makes the
// folder when it is missing, writes and removes `path` + ".part".  Raises
// ResultError naming the file and the reason.
void CheckSvgFileWritable(const std::string& path);

}  // namespace kanvo
