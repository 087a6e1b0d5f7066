#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "raster/band_threads.h"
#include "raster/software_line.h"
#include "raster/surface.h"

namespace kanvo {
namespace {

constexpr std::uint32_t kWhite = 0x00FFFFFFu;
constexpr std::uint32_t kInk = 0xFF000000u;  // opaque black
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMax = std::numeric_limits<float>::max();

struct Segment {
    Vec2 p0;
    Vec2 p1;
    float width;
};

Segment Reversed(const Segment& s) { return {s.p1, s.p0, s.width}; }

// Which texels a line covers, one byte a texel (0 or 1).  Drawn half-transparent on
// white, so that a texel blended twice shows (0x7F7F7F once, 0x3F3F3F twice).
using Mask = std::vector<std::uint8_t>;

Mask Coverage(const Segment& s, int width = kCanvasSize, int height = kCanvasSize)
{
    constexpr std::uint32_t kHalfInk = 0x80000000u;
    Surface surface(width, height);
    surface.Clear(kWhite);
    RasterizeLine(surface, s.p0, s.p1, s.width, kHalfInk);
    Mask mask(static_cast<std::size_t>(width) * height);
    int other = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const std::uint32_t texel = surface.Pixels()[i];
        other += texel != kWhite && texel != 0x007F7F7Fu;
        mask[i] = texel != kWhite;
    }
    EXPECT_EQ(other, 0) << "texels blended more than once";
    return mask;
}

// The texels of the canvas rectangle left <= x < right, top <= y < bottom.
Mask RectMask(int left, int top, int right, int bottom)
{
    Mask mask(kCanvasPixels, 0);
    for (int y = std::max(top, 0); y < std::min(bottom, kCanvasSize); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, kCanvasSize); ++x) {
            mask[y * kCanvasSize + x] = 1;
        }
    }
    return mask;
}

int Count(const Mask& mask)
{
    int n = 0;
    for (std::uint8_t m : mask) n += m;
    return n;
}

// Lines whose coverage is a rectangle of texels (right and bottom one past the last).
struct RectCase {
    const char* what;
    Segment line;
    Rect covered;
};

const RectCase kRectCases[] = {
    // The dab: from (x + 0.5, y) to (x - 0.5, y) at width 1.5 covers pixel (x, y) alone.
    {"dab at the top-left corner", {{0.5f, 0}, {-0.5f, 0}, 1.5f}, {0, 0, 1, 1}},
    {"dab at the top-right corner", {{255.5f, 0}, {254.5f, 0}, 1.5f}, {255, 0, 256, 1}},
    {"dab at the bottom-left corner", {{0.5f, 255}, {-0.5f, 255}, 1.5f}, {0, 255, 1, 256}},
    {"dab at the bottom-right corner", {{255.5f, 255}, {254.5f, 255}, 1.5f}, {255, 255, 256, 256}},
    {"dab on the left edge", {{0.5f, 131}, {-0.5f, 131}, 1.5f}, {0, 131, 1, 132}},
    {"dab on the bottom edge", {{77.5f, 255}, {76.5f, 255}, 1.5f}, {77, 255, 78, 256}},
    {"dab inside", {{128.5f, 77}, {127.5f, 77}, 1.5f}, {128, 77, 129, 78}},
    // Width 2 at an integer y: the top side y - 1 runs through centres and is
    // covered, the bottom side y + 1 is not; likewise the left end, not the right.
    {"horizontal width 2", {{10, 100}, {50, 100}, 2}, {10, 99, 50, 101}},
    {"horizontal width 2 drawn right to left", {{50, 100}, {10, 100}, 2}, {10, 99, 50, 101}},
    {"horizontal width 2 on the top edge", {{10, 0}, {50, 0}, 2}, {10, 0, 50, 1}},
    {"horizontal width 2 below the bottom edge", {{10, 256}, {50, 256}, 2}, {10, 255, 50, 256}},
    {"horizontal width 1 at an integer y", {{10, 100}, {50, 100}, 1}, {10, 100, 50, 101}},
    {"horizontal width 1 at a half y", {{10, 100.5f}, {50, 100.5f}, 1}, {10, 100, 50, 101}},
    {"vertical width 2", {{128, 10}, {128, 50}, 2}, {127, 10, 129, 50}},
    {"vertical width 2 drawn upwards", {{128, 50}, {128, 10}, 2}, {127, 10, 129, 50}},
    {"vertical width 2 on the left edge", {{0, 10}, {0, 50}, 2}, {0, 10, 1, 50}},
    {"vertical width 2 right of the right edge", {{256, 10}, {256, 50}, 2}, {255, 10, 256, 50}},
    // Huge coordinates and widths are clipped without losing the rule.
    {"horizontal across with huge ends", {{-1e30f, 100}, {1e30f, 100}, 2}, {0, 99, 256, 101}},
    {"vertical across with the largest ends", {{77, kMax}, {77, -kMax}, 2}, {76, 0, 78, 256}},
    {"nearly horizontal with huge ends", {{-1e30f, 100}, {1e30f, 101}, 2}, {0, 100, 256, 102}},
    {"huge width, no caps", {{0, 128}, {255, 128}, 1e30f}, {0, 0, 255, 256}},
    {"largest width and ends", {{-kMax, 5}, {kMax, 5}, kMax}, {0, 0, 256, 256}},
    // Far outside: nothing.
    {"above and left", {{-500, -500}, {-100, -50}, 10}, {0, 0, 0, 0}},
    {"right, to a huge x", {{300, 10}, {1e30f, 20}, 10}, {0, 0, 0, 0}},
    {"above, far up", {{10, -1e30f}, {20, -1e29f}, 10}, {0, 0, 0, 0}},
    {"just above the top edge", {{10, -2}, {50, -2}, 2}, {0, 0, 0, 0}},
    {"just below the bottom edge", {{10, 257}, {50, 257}, 2}, {0, 0, 0, 0}},
    {"beyond the bottom-right corner", {{300, 300}, {400, 260}, 20}, {0, 0, 0, 0}},
};

TEST(SoftwareLineTest, AxisAlignedAndClippedLinesCoverTheirRectangle)
{
    for (const RectCase& c : kRectCases) {
        const Rect& r = c.covered;
        EXPECT_TRUE(Coverage(c.line) == RectMask(r.left, r.top, r.right, r.bottom)) << c.what;
    }
}

TEST(SoftwareLineTest, DrawBlendsTheDabIntoItsPixelWithExactRounding)
{
    Surface surface(kCanvasSize, kCanvasSize);
    SoftwareLine line(&surface);
    ASSERT_EQ(line.SetWidth(1.5f), kOk);
    for (auto [x, y] : {std::pair{0, 0}, {255, 255}, {255, 0}, {0, 255}, {91, 200}}) {
        surface.Clear(kWhite);
        surface.Pixels()[y * kCanvasSize + x] = 0xABFFFFFFu;  // the unused byte is not kept
        const Vec2 points[2] = {{x + 0.5f, static_cast<float>(y)}, {x - 0.5f, static_cast<float>(y)}};
        ASSERT_EQ(line.Draw(points, 2, 0xA0102030u), kOk);
        // Alpha 160 over white: 16 -> 105.04, 32 -> 115.08, 48 -> 125.12.
        Surface want(kCanvasSize, kCanvasSize);
        want.Clear(kWhite);
        want.SetPixel(x, y, 0x0069737Du);
        EXPECT_TRUE(surface == want) << "dab at " << x << ", " << y;
    }
}

// Pairs of quads that share a side, and the one quad they make together: every
// centre on the shared side belongs to exactly one of the pair.
struct SharedSideCase {
    const char* what;
    Segment a;
    Segment b;
    Segment both;
};

const SharedSideCase kSharedSideCases[] = {
    {"stacked horizontals", {{10, 100}, {50, 100}, 2}, {{50, 102}, {10, 102}, 2}, {{10, 101}, {50, 101}, 4}},
    {"side-by-side verticals", {{100, 10}, {100, 50}, 2}, {{102, 10}, {102, 50}, 2}, {{101, 10}, {101, 50}, 4}},
    {"chained horizontals", {{10, 100}, {30, 100}, 3}, {{30, 100}, {50, 100}, 3}, {{10, 100}, {50, 100}, 3}},
    // Direction (3, 4): at width 10 the half-width normal is (-4, 3), so the shared
    // side runs through centres (6, 13), (9, 17), ...
    {"side by side along (3, 4)", {{10, 10}, {40, 50}, 10}, {{2, 16}, {32, 56}, 10}, {{6, 13}, {36, 53}, 20}},
    {"side by side along (3, 4), one reversed",
     {{10, 10}, {40, 50}, 10},
     {{32, 56}, {2, 16}, 10},
     {{6, 13}, {36, 53}, 20}},
    {"chained along (3, 4)", {{10, 10}, {40, 50}, 10}, {{40, 50}, {70, 90}, 10}, {{10, 10}, {70, 90}, 10}},
    {"chained along (3, 4), one reversed",
     {{10, 10}, {40, 50}, 10},
     {{70, 90}, {40, 50}, 10},
     {{10, 10}, {70, 90}, 10}},
    {"side by side along (4, -3)", {{10, 100}, {50, 70}, 10}, {{16, 108}, {56, 78}, 10}, {{13, 104}, {53, 74}, 20}},
};

TEST(SoftwareLineTest, QuadsSharingASideCoverEachCentreOnItOnce)
{
    for (const SharedSideCase& c : kSharedSideCases) {
        const Mask a = Coverage(c.a);
        const Mask b = Coverage(c.b);
        const Mask both = Coverage(c.both);
        Mask united(a.size());
        int twice = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            twice += a[i] & b[i];
            united[i] = a[i] | b[i];
        }
        EXPECT_EQ(twice, 0) << c.what;
        EXPECT_TRUE(united == both) << c.what << ": a gap or an overhang along the shared side";
        EXPECT_GT(Count(a), 0) << c.what;
    }
}

// Two strokes chained at a pixel centre, along a direction (u, v) of small integers:
// their shared end side runs exactly through the centres joint + k (-v, u), but its
// corners are rounded (the normal is irrational), so only an evaluation that is the
// same for both quads, up to sign, gives each of those centres to exactly one.
TEST(SoftwareLineTest, StrokesChainedAtACentreCoverTheirSharedSideOnce)
{
    std::mt19937 generator(7u);
    const auto pick = [&](int low, int high) {
        return low + static_cast<int>(generator() % static_cast<std::uint32_t>(high - low + 1));
    };
    const std::pair<int, int> directions[] = {{2, 1}, {1, 3}, {3, -2}, {1, 1}, {-4, 1}, {5, 2}, {1, -6}};
    int centres = 0;
    for (int n = 0; n < 140; ++n) {
        const auto [u, v] = directions[n % std::size(directions)];
        const Vec2 joint{static_cast<float>(pick(90, 160)), static_cast<float>(pick(90, 160))};
        // Quarter-pixel multiples keep both halves' direction vectors bit-identical.
        const float scale = pick(4, 60) / 4.0f;
        const Vec2 step{u * scale, v * scale};
        const float width = pick(16, 600) / 16.0f;
        const Segment a{{joint.x - step.x, joint.y - step.y}, joint, width};
        const Segment b{joint, {joint.x + step.x, joint.y + step.y}, width};
        const Mask maskA = Coverage(a);
        const Mask maskB = Coverage(n % 2 == 0 ? b : Reversed(b));
        const double reach = width / 2.0 / std::hypot(u, v);
        for (int k = -static_cast<int>(reach); k <= static_cast<int>(reach); ++k) {
            if (std::abs(k) >= reach) continue;  // a corner, not on the side proper
            const int x = static_cast<int>(joint.x) - k * v;
            const int y = static_cast<int>(joint.y) + k * u;
            if (x < 0 || x >= kCanvasSize || y < 0 || y >= kCanvasSize) continue;
            const std::size_t i = static_cast<std::size_t>(y) * kCanvasSize + static_cast<std::size_t>(x);
            ++centres;
            EXPECT_EQ(maskA[i] + maskB[i], 1)
                << "centre (" << x << ", " << y << ") on the side at (" << joint.x << ", " << joint.y << "), step ("
                << step.x << ", " << step.y << "), width " << width;
        }
        int both = 0;
        for (std::size_t i = 0; i < maskA.size(); ++i) {
            both += maskA[i] & maskB[i];
        }
        EXPECT_EQ(both, 0) << "texels covered by both, case " << n;
    }
    EXPECT_GT(centres, 400);
}

TEST(SoftwareLineTest, DiagonalLinesHaveNoGaps)
{
    for (float width : {0.8f, 1.0f, 1.5f, 2.0f, 3.0f, 7.5f}) {
        for (float shift : {0.0f, 0.25f, 0.5f}) {
            const Mask mask = Coverage({{20 + shift, 20}, {200 + shift, 200}, width});
            // Away from the ends each row holds one run of floor or ceil(w * sqrt 2)
            // texels, one column further right than the row above.
            const double across = width * std::sqrt(2.0);
            int previousFirst = -1;
            for (int y = 30; y <= 190; ++y) {
                int first = -1, last = -1, count = 0;
                for (int x = 0; x < kCanvasSize; ++x) {
                    if (mask[y * kCanvasSize + x]) {
                        if (first < 0) first = x;
                        last = x;
                        ++count;
                    }
                }
                ASSERT_GE(count, 1) << "empty row " << y << " at width " << width;
                EXPECT_EQ(last - first + 1, count) << "broken row " << y << " at width " << width;
                EXPECT_TRUE(count == std::floor(across) || count == std::ceil(across))
                    << count << " texels in row " << y << " at width " << width;
                if (previousFirst >= 0) {
                    EXPECT_EQ(first, previousFirst + 1) << "row " << y << " at width " << width;
                }
                previousFirst = first;
            }
        }
    }
}

// Random lines against the plain geometry of the quad: a centre clearly inside the
// quad is covered, one clearly outside is not (centres within 1e-7 of a side are the
// top-left rule's, checked above).  Drawing the line the other way round changes
// nothing, and a small surface gets exactly the top-left window of a larger one.
TEST(SoftwareLineTest, RandomLinesCoverTheirQuad)
{
    constexpr int kSize = 64;
    constexpr int kSmallWidth = 13;
    constexpr int kSmallHeight = 9;
    std::mt19937 generator(20240601u);
    const auto uniform = [&](double low, double high) {
        return static_cast<float>(low + (high - low) * (generator() / 4294967296.0));
    };
    int checked = 0;
    for (int n = 0; n < 400; ++n) {
        Segment s{{uniform(-12, 76), uniform(-12, 76)}, {}, uniform(0.05, 24)};
        // Mostly short strokes like the saver's, some long ones.
        const double reach = n % 4 == 0 ? 90 : 12;
        s.p1 = {s.p0.x + uniform(-reach, reach), s.p0.y + uniform(-reach, reach)};
        const Mask mask = Coverage(s, kSize, kSize);
        ASSERT_TRUE(mask == Coverage(Reversed(s), kSize, kSize)) << "line " << n << " reversed";

        const double x0 = s.p0.x, y0 = s.p0.y;
        const double dx = s.p1.x - x0, dy = s.p1.y - y0;
        const double length = std::sqrt(dx * dx + dy * dy);
        const double half = s.width / 2.0;
        constexpr double kMargin = 1e-7;
        int wrong = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const double along = ((x - x0) * dx + (y - y0) * dy) / length;
                const double across = std::abs((y - y0) * dx - (x - x0) * dy) / length;
                const bool inside = along > kMargin && along < length - kMargin && across < half - kMargin;
                const bool outside = along < -kMargin || along > length + kMargin || across > half + kMargin;
                if (inside || outside) {
                    ++checked;
                    wrong += mask[y * kSize + x] != (inside ? 1 : 0);
                }
            }
        }
        ASSERT_EQ(wrong, 0) << "line " << n << " (" << s.p0.x << ", " << s.p0.y << ")-(" << s.p1.x << ", " << s.p1.y
                            << ") width " << s.width;

        const Mask small = Coverage(s, kSmallWidth, kSmallHeight);
        for (int y = 0; y < kSmallHeight; ++y) {
            for (int x = 0; x < kSmallWidth; ++x) {
                wrong += small[y * kSmallWidth + x] != mask[y * kSize + x];
            }
        }
        ASSERT_EQ(wrong, 0) << "line " << n << " on the small surface";
    }
    EXPECT_GT(checked, 400 * kSize * kSize * 9 / 10);  // nearly every centre was decided
}

TEST(SoftwareLineTest, ExtremeLinesStayInsideTheSurface)
{
    // Run under the address sanitizer: no write may leave the surface, and none may hang.
    const Segment lines[] = {
        {{-1e30f, -1e30f}, {1e30f, 1e30f}, 2},  {{-kMax, kMax}, {kMax, -kMax}, kMax},
        {{-kMax, -kMax}, {kMax, kMax}, 1e-30f}, {{128, 128}, {128.000015f, 128}, kMax},
        {{1e-40f, 0}, {0, 1e-40f}, 3},          {{-1e30f, 128}, {1e30f, 128.5f}, 1e30f},
    };
    Surface surface(kCanvasSize, kCanvasSize);
    SoftwareLine line(&surface);
    for (const Segment& s : lines) {
        ASSERT_EQ(line.SetWidth(s.width), kOk);
        const Vec2 points[2] = {s.p0, s.p1};
        EXPECT_EQ(line.Draw(points, 2, 0x80FF0000u), kOk);
    }
}

TEST(SoftwareLineTest, DegenerateLinesDrawNothing)
{
    const struct {
        const char* what;
        Segment line;
        std::uint32_t argb;
    } cases[] = {
        {"zero length", {{100, 100}, {100, 100}, 10}, kInk},
        {"zero width", {{10, 100}, {50, 120}, 0}, kInk},
        {"negative zero width", {{10, 100}, {50, 120}, -0.0f}, kInk},
        {"width lost against the coordinates", {{10, 100}, {50, 100}, 1e-45f}, kInk},
        {"alpha 0", {{10, 100}, {50, 120}, 10}, 0x00000000u},
        {"NaN x0", {{kNaN, 100}, {50, 120}, 10}, kInk},
        {"NaN y0", {{10, kNaN}, {50, 120}, 10}, kInk},
        {"infinite x1", {{10, 100}, {kInf, 120}, 10}, kInk},
        {"minus infinite y1", {{10, 100}, {50, -kInf}, 10}, kInk},
        {"both ends infinite", {{-kInf, 100}, {kInf, 100}, 10}, kInk},
        {"NaN everywhere", {{kNaN, kNaN}, {kNaN, kNaN}, 10}, kInk},
    };
    Surface surface(kCanvasSize, kCanvasSize);
    surface.Clear(kWhite);
    const Surface untouched = surface;
    SoftwareLine line(&surface);
    for (const auto& c : cases) {
        ASSERT_EQ(line.SetWidth(c.line.width), kOk) << c.what;
        const Vec2 points[2] = {c.line.p0, c.line.p1};
        EXPECT_EQ(line.Draw(points, 2, c.argb), kOk) << c.what;
        EXPECT_TRUE(surface == untouched) << c.what;
    }
}

TEST(SoftwareLineTest, BadWidthsAndStripsFailAndChangeNothing)
{
    Surface surface(kCanvasSize, kCanvasSize);
    surface.Clear(kWhite);
    const Surface untouched = surface;
    SoftwareLine line(&surface);
    EXPECT_EQ(line.GetWidth(), 1.0f);
    ASSERT_EQ(line.SetWidth(2.5f), kOk);
    for (float width : {-1.0f, -1e-30f, -kMax, kNaN, kInf, -kInf}) {
        EXPECT_EQ(line.SetWidth(width), kInvalidArg) << width;
        EXPECT_EQ(line.GetWidth(), 2.5f) << width;
    }

    const Vec2 points[3] = {{10, 10}, {100, 100}, {10, 100}};
    for (std::uint32_t count : {0u, 1u, 3u, 0xFFFFFFFFu}) {
        EXPECT_EQ(line.Draw(points, count, kInk), kInvalidArg) << count;
    }
    EXPECT_EQ(line.Draw(nullptr, 2, kInk), kInvalidArg);
    EXPECT_TRUE(surface == untouched);

    SoftwareLine unbound;
    EXPECT_EQ(unbound.Draw(points, 2, kInk), kFail);  // no target to draw into
}

TEST(SoftwareLineTest, CountsEveryCallAndDrawsAtOnceInsideOrOutsideABatch)
{
    Surface surface(kCanvasSize, kCanvasSize);
    surface.Clear(kWhite);
    SoftwareLine line(&surface);
    EXPECT_FALSE(line.IsInBatch());
    const Vec2 dab[2] = {{5.5f, 5}, {4.5f, 5}};
    const Vec2 other[2] = {{9.5f, 9}, {8.5f, 9}};

    ASSERT_EQ(line.Draw(dab, 2, kInk), kOk);  // outside any batch: drawn all the same
    EXPECT_EQ(surface.GetPixel(5, 5), 0u);
    EXPECT_EQ(line.Begin(), kOk);
    EXPECT_TRUE(line.IsInBatch());
    EXPECT_EQ(line.SetWidth(1.5f), kOk);
    EXPECT_EQ(line.Draw(other, 2, kInk), kOk);
    EXPECT_EQ(surface.GetPixel(9, 9), 0u);  // lands before End
    EXPECT_EQ(line.End(), kOk);
    EXPECT_FALSE(line.IsInBatch());
    EXPECT_EQ(line.End(), kOk);  // lenient
    EXPECT_EQ(line.Begin(), kOk);
    EXPECT_EQ(line.Begin(), kOk);
    EXPECT_EQ(line.SetWidth(-1.0f), kInvalidArg);  // failed calls count too
    EXPECT_EQ(line.Draw(dab, 3, kInk), kInvalidArg);

    EXPECT_EQ(line.GetBeginCount(), 3u);
    EXPECT_EQ(line.GetEndCount(), 2u);
    EXPECT_EQ(line.GetSetWidthCount(), 2u);
    EXPECT_EQ(line.GetDrawCount(), 3u);
}

}  // namespace
}  // namespace kanvo

namespace kanvo {
namespace {

TEST(SoftwareLineTest, DamageHoldsEveryTexelTheStrokesChanged)
{
    // Random strokes, thin and wide, some reaching past the edges, a few at a time:
    // every texel that changed lies inside the damage's rectangles, which stay
    // inside the surface and do not overlap.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-20.0f, 276.0f);
    std::uniform_real_distribution<float> width(0.5f, 24.0f);
    Surface surface(256, 256);
    SoftwareLine line(&surface);
    for (int round = 0; round < 300; ++round) {
        surface.Clear(kWhite);
        const Surface before = surface;
        for (int k = 0; k < 1 + round % 4; ++k) {
            ASSERT_EQ(line.SetWidth(width(random)), kOk);
            const Vec2 points[2] = {{coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)}};
            ASSERT_EQ(line.Draw(points, 2, kInk), kOk);
        }
        const std::vector<Rect> rects = line.GetDamage().Rects();
        std::vector<int> covered(256 * 256, 0);
        for (const Rect& r : rects) {
            ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 256 && r.bottom <= 256 && r.left < r.right &&
                        r.top < r.bottom);
            for (int y = r.top; y < r.bottom; ++y) {
                for (int x = r.left; x < r.right; ++x) ++covered[static_cast<std::size_t>(y * 256 + x)];
            }
        }
        EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int c) { return c <= 1; })) << round;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                if (surface.GetPixel(x, y) == before.GetPixel(x, y)) continue;
                ASSERT_EQ(covered[static_cast<std::size_t>(y * 256 + x)], 1)
                    << "round " << round << ": texel " << x << ", " << y;
            }
        }
        line.ClearDamage();
        EXPECT_TRUE(line.GetDamage().IsEmpty());
    }
    // Strokes that draw nothing add nothing: clear ink, no width, off the surface,
    // not finite.
    const Vec2 seg[2] = {{10, 10}, {20, 20}};
    EXPECT_EQ(line.Draw(seg, 2, 0x00000000u), kOk);
    const Vec2 off[2] = {{-50, -50}, {-40, -30}};
    EXPECT_EQ(line.Draw(off, 2, kInk), kOk);
    const Vec2 nan[2] = {{kNaN, 1}, {20, 20}};
    EXPECT_EQ(line.Draw(nan, 2, kInk), kOk);
    ASSERT_EQ(line.SetWidth(0.0f), kOk);
    EXPECT_EQ(line.Draw(seg, 2, kInk), kOk);
    EXPECT_TRUE(line.GetDamage().IsEmpty());
    // Two dabs far apart: the texel each blended, not the box between them.
    ASSERT_EQ(line.SetWidth(1.0f), kOk);
    const Vec2 dab[2] = {{3.0f, 3.5f}, {4.0f, 3.5f}};
    const Vec2 far[2] = {{203.0f, 100.5f}, {204.0f, 100.5f}};
    EXPECT_EQ(line.Draw(dab, 2, kInk), kOk);
    EXPECT_EQ(line.Draw(far, 2, kInk), kOk);
    EXPECT_EQ(line.GetDamage().Rects(), (std::vector<Rect>{{3, 3, 4, 4}, {203, 100, 204, 101}}));
}

// The mean of each k x k block of `sharp`, channel by channel, rounded: the sharp
// canvas seen at the size of the unscaled one.
std::vector<std::uint32_t> BoxDown(const Surface& sharp, int k)
{
    const int side = sharp.GetWidth() / k;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::uint32_t texel = 0;
            for (int shift : {0, 8, 16}) {
                int sum = 0;
                for (int dy = 0; dy < k; ++dy) {
                    for (int dx = 0; dx < k; ++dx) sum += (sharp.GetPixel(x * k + dx, y * k + dy) >> shift) & 0xFF;
                }
                texel |= static_cast<std::uint32_t>((sum + k * k / 2) / (k * k)) << shift;
            }
            out[static_cast<std::size_t>(y) * side + x] = texel;
        }
    }
    return out;
}

TEST(SoftwareLineTest, ScaledStrokesCoverTheirTexelsBlocksAndCountAsUnscaled)
{
    // Strokes whose sides and ends run halfway between texel centres cover whole
    // texels; at scale k they cover exactly those texels' k x k blocks, however the stroke reaches
    // past an edge of the canvas, and the work is the unscaled one.
    const Segment segments[] = {
        {{-30.0f, 100.0f}, {40.5f, 100.0f}, 3.0f},    // in from the left edge
        {{200.0f, 250.5f}, {200.0f, 300.0f}, 5.0f},   // out over the bottom edge
        {{250.5f, -10.0f}, {270.0f, -10.0f}, 25.0f},  // a wide one over the top-right corner
        {{128.5f, 77.0f}, {127.5f, 77.0f}, 1.0f},     // one texel
    };
    for (const Segment& s : segments) {
        Surface plain(kCanvasSize, kCanvasSize);
        plain.Clear(kWhite);
        SoftwareLine one(&plain);
        one.SetWidth(s.width);
        const Vec2 points[2] = {s.p0, s.p1};
        ASSERT_EQ(one.Draw(points, 2, 0x80336699u), kOk);
        for (int k : {2, 4, 8}) {
            SCOPED_TRACE(k);
            Surface sharp(kCanvasSize * k, kCanvasSize * k);
            sharp.Clear(kWhite);
            SoftwareLine line(&sharp, k);
            EXPECT_EQ(line.GetScale(), k);
            line.SetWidth(s.width);
            EXPECT_EQ(line.GetWidth(), s.width);  // the callers' width, unscaled
            ASSERT_EQ(line.Draw(points, 2, 0x80336699u), kOk);
            bool same = true;
            for (int y = 0; y < sharp.GetHeight() && same; ++y) {
                for (int x = 0; x < sharp.GetWidth() && same; ++x) {
                    same = sharp.GetPixel(x, y) == plain.GetPixel(x / k, y / k);
                }
            }
            EXPECT_TRUE(same);
            EXPECT_EQ(line.GetWork(), one.GetWork());
            EXPECT_EQ(line.GetDamage().Rects(), one.GetDamage().Rects());
        }
    }
    // A scale outside 1..8 is clamped; no target leaves the scale and draws nothing.
    Surface surface(kCanvasSize, kCanvasSize);
    EXPECT_EQ(SoftwareLine(&surface, 0).GetScale(), 1);
    EXPECT_EQ(SoftwareLine(&surface, 99).GetScale(), SoftwareLine::kMaxScale);
    const Vec2 points[2] = {{1, 1}, {5, 5}};
    EXPECT_EQ(SoftwareLine(nullptr, 4).Draw(points, 2, kInk), kFail);
}

TEST(SoftwareLineTest, ScaledStrokesAtTheEdgeMatchTheUnscaledOnesSeenAtTheirSize)
{
    // Slanted strokes crossing each edge and corner, as the wipe's pieces do: the
    // sharp canvas reaches the edge where the unscaled one does, box-filtered it
    // differs only along the strokes' sides (by the part of a texel they cover),
    // and its damage holds every texel it changed.
    const Segment segments[] = {
        {{-67.0f, 84.0f}, {-20.0f + 25.0f, 54.0f}, 20.0f}, {{240.0f, 30.0f}, {290.0f, 10.0f}, 20.0f},
        {{100.0f, 270.0f}, {140.0f, 230.0f}, 7.5f},        {{-5.0f, -8.0f}, {20.0f, 15.0f}, 4.5f},
        {{250.5f, 250.0f}, {262.5f, 262.0f}, 1.5f},
    };
    for (int k : {2, 8}) {
        Surface plain(kCanvasSize, kCanvasSize);
        Surface sharp(kCanvasSize * k, kCanvasSize * k);
        plain.Clear(kWhite);
        sharp.Clear(kWhite);
        SoftwareLine one(&plain);
        SoftwareLine line(&sharp, k);
        for (const Segment& s : segments) {
            const Vec2 points[2] = {s.p0, s.p1};
            one.SetWidth(s.width);
            line.SetWidth(s.width);
            ASSERT_EQ(one.Draw(points, 2, 0x80102030u), kOk);
            ASSERT_EQ(line.Draw(points, 2, 0x80102030u), kOk);
        }
        SCOPED_TRACE(k);
        EXPECT_EQ(line.GetWork(), one.GetWork());
        const std::vector<std::uint32_t> down = BoxDown(sharp, k);
        int worst = 0;
        int differing = 0;
        int edgeTexels[2] = {0, 0};
        for (int y = 0; y < kCanvasSize; ++y) {
            for (int x = 0; x < kCanvasSize; ++x) {
                const std::uint32_t a = plain.GetPixel(x, y);
                const std::uint32_t b = down[static_cast<std::size_t>(y) * kCanvasSize + x];
                int d = 0;
                for (int shift : {0, 8, 16}) {
                    d = std::max(
                        d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
                }
                worst = std::max(worst, d);
                differing += d > 2 ? 1 : 0;
                if (x == 0 || y == 0 || x == kCanvasSize - 1 || y == kCanvasSize - 1) {
                    edgeTexels[0] += a != kWhite;
                    edgeTexels[1] += b != kWhite;
                }
            }
        }
        std::printf("scale %d: worst difference %d, %d texels more than 2 apart, %d and %d texels on the edge\n", k,
                    worst, differing, edgeTexels[0], edgeTexels[1]);
        // Half-transparent ink over white moves a channel by at most 0x7F.
        EXPECT_LE(worst, 0x7F);
        EXPECT_LT(differing, 300);  // the strokes' outlines, of some 3,000 texels drawn
        EXPECT_GT(edgeTexels[0], 40);
        EXPECT_NEAR(edgeTexels[1], edgeTexels[0], edgeTexels[0] / 4);
        std::vector<std::uint8_t> damaged(kCanvasPixels, 0);
        for (const Rect& r : line.GetDamage().Rects()) {
            ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= kCanvasSize && r.bottom <= kCanvasSize);
            for (int y = r.top; y < r.bottom; ++y) {
                for (int x = r.left; x < r.right; ++x) damaged[static_cast<std::size_t>(y) * kCanvasSize + x] = 1;
            }
        }
        int missed = 0;
        for (int y = 0; y < sharp.GetHeight(); ++y) {
            for (int x = 0; x < sharp.GetWidth(); ++x) {
                if (sharp.GetPixel(x, y) != kWhite &&
                    damaged[static_cast<std::size_t>(y / k) * kCanvasSize + x / k] == 0)
                    ++missed;
            }
        }
        EXPECT_EQ(missed, 0);
    }
}

TEST(SoftwareLineTest, TileDamageKeepsFewRectanglesExactlyAndManyAsTiles)
{
    // Few rectangles: kept as added, clipped; one overlapping another, or near
    // enough that their bounds cost no more, is joined with it, and the bounds
    // join on with what they then reach.
    auto sorted = [](std::vector<Rect> rects) {
        std::sort(rects.begin(), rects.end(),
                  [](const Rect& a, const Rect& b) { return std::tie(a.top, a.left) < std::tie(b.top, b.left); });
        return rects;
    };
    TileDamage exact(100, 50);
    exact.Add(Rect{-5, -5, 3, 1});  // clipped: 3 x 1
    exact.Add(Rect{60, 40, 61, 41});
    EXPECT_EQ(sorted(exact.Rects()), (std::vector<Rect>{{0, 0, 3, 1}, {60, 40, 61, 41}}));
    exact.Add(Rect{3, 0, 4, 1});      // beside the first: one rectangle
    exact.Add(Rect{62, 42, 63, 43});  // a texel apart diagonally: dearer joined
    EXPECT_EQ(sorted(exact.Rects()), (std::vector<Rect>{{0, 0, 4, 1}, {60, 40, 61, 41}, {62, 42, 63, 43}}));
    exact.Add(Rect{60, 41, 63, 42});  // overlaps neither, but joins one, then the other
    EXPECT_EQ(sorted(exact.Rects()), (std::vector<Rect>{{0, 0, 4, 1}, {60, 40, 63, 43}}));
    exact.Add(Rect{2, 0, 70, 45});  // overlaps both
    EXPECT_EQ(exact.Rects(), (std::vector<Rect>{{0, 0, 70, 45}}));
    exact.Clear();
    exact.Add(Rect{100, 0, 109, 50});  // outside
    exact.Add(Rect{1, 1, 1, 3});       // no area
    EXPECT_TRUE(exact.IsEmpty());
    EXPECT_TRUE(exact.Rects().empty());

    // Past kMaxRects rectangles that do not join: the tiles they touch, as runs
    // along each row of tiles joined with the same run below; on an uneven
    // height the last row of tiles is cut short.  Clear makes it exact again.
    constexpr int t = TileDamage::kTileSize;
    constexpr int n = static_cast<int>(TileDamage::kMaxRects);
    TileDamage many(1000, 3 * t + 1);
    for (int i = 0; i < n; ++i) many.Add(Rect{i * 2 * t, 0, i * 2 * t + 1, 1});
    EXPECT_EQ(many.Rects().size(), TileDamage::kMaxRects);
    EXPECT_EQ(many.Rects().back(), (Rect{(n - 1) * 2 * t, 0, (n - 1) * 2 * t + 1, 1}));
    many.Add(Rect{-5, t + 1, 2 * t + 1, 50});
    std::vector<Rect> expected;
    expected.push_back(Rect{0, 0, t, t});
    for (int i = 1; i < n; ++i) expected.push_back(Rect{i * 2 * t, 0, i * 2 * t + t, t});
    expected.push_back(Rect{0, t, 3 * t, 3 * t + 1});
    EXPECT_EQ(many.Rects(), expected);
    many.Clear();
    EXPECT_TRUE(many.IsEmpty());
    many.Add(Rect{1, 1, 2, 2});
    EXPECT_EQ(many.Rects(), (std::vector<Rect>{{1, 1, 2, 2}}));
}

TEST(SoftwareLineHoldThreadTest, HeldStrokesDrawnInBandsGiveTheTexelsOfDrawingEachAtOnce)
{
    // Overlapping translucent strokes (so that their order shows) of every kind:
    // wide wipe pieces, fills, thousands of dabs (more than are held at once),
    // strokes past the edges; on a scale 8 and an uneven scale 4 canvas, held and
    // drawn on 1 to 4 bands of rows, against the same strokes drawn at once.
    struct Stroke {
        Segment segment;
        std::uint32_t argb;
    };
    std::vector<Stroke> strokes;
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> place(-20.0f, 276.0f);
    for (int i = 0; i < 6000; ++i) {
        const float x = std::trunc(place(random));
        const float y = std::trunc(place(random));
        const int kind = i % 50;
        const float width = kind == 0 ? 20.0f : kind < 10 ? 7.5f : 1.5f;
        const float length = kind == 0 ? 200.0f : kind < 10 ? 30.0f : 1.0f;
        const float angle = static_cast<float>(i) * 0.37f;
        strokes.push_back(
            {{{x, y}, {x + std::trunc(std::cos(angle) * length), y + std::trunc(std::sin(angle) * length)}, width},
             kind == 0 ? 0x40FFFFFFu : 0x80000000u | (static_cast<std::uint32_t>(random()) & 0xFFFFFFu)});
    }
    const int limit = BandThreads::Limit();
    for (const auto& [side, scale] : {std::pair{256 * 8, 8}, std::pair{1000, 4}}) {
        const auto draw = [&](bool hold, int bands) {
            BandThreads::SetLimit(bands);
            Surface canvas(side, side);
            canvas.Clear(0x00808080u);
            SoftwareLine line(&canvas, scale);
            if (hold) line.HoldStrokes();
            for (const Stroke& s : strokes) {
                line.SetWidth(s.segment.width);
                const Vec2 points[2] = {s.segment.p0, s.segment.p1};
                EXPECT_EQ(line.Draw(points, 2, s.argb), kOk);
            }
            if (hold) line.DrawHeldStrokes();
            return std::vector<std::uint32_t>(canvas.Pixels(), canvas.Pixels() + side * side);
        };
        const std::vector<std::uint32_t> atOnce = draw(false, 1);
        for (int bands = 1; bands <= BandThreads::kMaxBands; ++bands) {
            const std::vector<std::uint32_t> held = draw(true, bands);
            const auto differs = std::mismatch(atOnce.begin(), atOnce.end(), held.begin());
            EXPECT_TRUE(differs.first == atOnce.end())
                << "scale " << scale << ", " << bands << " bands: texel " << (differs.first - atOnce.begin()) % side
                << ", " << (differs.first - atOnce.begin()) / side;
        }
    }
    BandThreads::SetLimit(limit);
}

TEST(SoftwareLineTest, HeldStrokesWaitForDrawHeldStrokesOnAScaledTargetOnly)
{
    const Vec2 dab[2] = {{5.5f, 5}, {4.5f, 5}};
    Surface plain(16, 16);
    SoftwareLine atScaleOne(&plain);
    atScaleOne.HoldStrokes();
    ASSERT_EQ(atScaleOne.Draw(dab, 2, kInk | kWhite), kOk);
    EXPECT_EQ(plain.GetPixel(5, 5), kWhite);  // at scale 1 at once

    Surface sharp(64, 64);
    SoftwareLine line(&sharp, 4);
    line.HoldStrokes();
    ASSERT_EQ(line.Draw(dab, 2, kInk | kWhite), kOk);
    EXPECT_EQ(sharp.GetPixel(21, 21), 0u);
    EXPECT_FALSE(line.GetDamage().IsEmpty());  // counted at once
    EXPECT_GT(line.GetWork(), 0u);
    line.DrawHeldStrokes();
    EXPECT_EQ(sharp.GetPixel(21, 21), kWhite);
    ASSERT_EQ(line.Draw(dab, 2, 0xFF000000u), kOk);  // holding ended
    EXPECT_EQ(sharp.GetPixel(21, 21), 0u);

    line.HoldStrokes();
    ASSERT_EQ(line.Draw(dab, 2, kInk | kWhite), kOk);
    line.SetTarget(nullptr);  // draws them on the target they were meant for
    EXPECT_EQ(sharp.GetPixel(21, 21), kWhite);
}

}  // namespace
}  // namespace kanvo
