/*
 * Checks the text of the SVG output character for character, from its smallest parts up to a full
 * document. The first two tests pin the helpers for numbers, colours, file names and picture
 * sizes. The last passes a short list of strokes to PaintingSvg, where the same number and colour
 * forms appear again.
 */
#include "tools/svg_painting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kanvo {
namespace {

TEST(SvgPaintingTest, NumbersHaveAtMostTwoDecimalsAndNoSpareDigits)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Values round to two decimals (160 / 255 is 0.627, so .63), and what rounds to zero loses its
    // sign. Large values are held to 1e12; infinity and NaN, which SVG cannot write as numbers,
    // become 0.
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0"},
                 {-0.0, "0"},
                 {0.004, "0"},
                 {-0.004, "0"},
                 {12, "12"},
                 {-1, "-1"},
                 {12.5, "12.5"},
                 {0.5, ".5"},
                 {-0.5, "-.5"},
                 {0.25, ".25"},
                 {160 / 255.0, ".63"},
                 {4 / 255.0, ".02"},
                 {1.0 / 3, ".33"},
                 {99.995, "100"},
                 {100.1, "100.1"},
                 {-256.05, "-256.05"},
                 {1e30, "1000000000000"},
                 {inf, "0"},
                 {std::nan(""), "0"}};
    for (const auto& c : cases) EXPECT_EQ(SvgNumber(c.value), c.text) << c.value;
}

TEST(SvgPaintingTest, ColoursAndNames)
{
    // The alpha byte plays no part. Three digits are enough when both digits of every channel
    // match: ff 88 11 gives #f81, but 0f 0f 10 stays long.
    EXPECT_EQ(SvgColor(0x30000000u), "#000");
    EXPECT_EQ(SvgColor(0xA0FF8811u), "#f81");
    EXPECT_EQ(SvgColor(0x80A1B2C3u), "#a1b2c3");
    EXPECT_EQ(SvgColor(0xFF0F0F10u), "#0f0f10");

    for (const char* good : {"a.svg", "a.svgz", "dir/x.y.svg", ".hidden/p.svgz"}) EXPECT_TRUE(IsSvgName(good)) << good;
    // A bare extension is no name, even inside a folder, and upper case does not count.
    for (const char* bad : {"", ".svg", "dir/.svgz", "a.png", "a.svg/", "a.SVG", "svg"}) {
        EXPECT_FALSE(IsSvgName(bad)) << bad;
    }
    // The number goes before the last extension, padded to four digits but never cut.
    EXPECT_EQ(NumberedSvgName("out.svg", 1), "out-0001.svg");
    EXPECT_EQ(NumberedSvgName("a.b/c.d.svgz", 12), "a.b/c.d-0012.svgz");
    EXPECT_EQ(NumberedSvgName("p.svg", 123456), "p-123456.svg");

    // The shorter side is 256 and the longer follows the ratio: 768 * 256 / 512 = 384.
    EXPECT_EQ(SvgPictureSize(768, 512), (std::pair{384, 256}));
    EXPECT_EQ(SvgPictureSize(512, 768), (std::pair{256, 384}));
    EXPECT_EQ(SvgPictureSize(1000, 1000), (std::pair{256, 256}));
    EXPECT_EQ(SvgPictureSize(0, 0), (std::pair{256, 256}));
    EXPECT_EQ(SvgPictureSize(2147483647, 1), (std::pair{4096, 256}));  // held to 16 : 1, no overflow
}

// Lines in drawing order, each value grouped where a run shares it and written on
// the line where it stands alone; the half-texel move to texel centres, with the
// fills' and dabs' half in x folded into it.
TEST(SvgPaintingTest, TheDocumentGroupsRunsOfSharedValues)
{
    const std::vector<PaintedStroke> strokes = {
        {{0, -1}, {10, 3}, 1.5f, 0x10000000u},  // two contours: one opacity and width, one colour
        {{1, 0}, {11, 4}, 1.5f, 0x10000000u},
        {{20.5f, 7}, {21.5f, 8}, 3, 0x80FF0000u},  // fills and dabs: shifted by half a texel in x
        {{30.5f, 7}, {31.5f, 8}, 3, 0x80FF0000u},
        {{40.5f, 7}, {41.5f, 8}, 4.5f, 0x80123456u},
        {{1, 2}, {3, std::nanf("")}, 3, 0x80123456u},  // draws nothing: left out
        {{0.25f, 0.5f}, {2, 3.5f}, 3, 0x80123456u},    // no common half in x
    };
    // Groups nest as transform, opacity, width, colour, so a new transform writes them all again,
    // as the last line does with its .5. Coordinates of 0 are left out because SVG defaults them
    // to 0. An x of 20.5 becomes 20 under translate(1 .5); the last stroke's y of 0.5 and 3.5
    // becomes 0 and 3 under translate(.5 1).
    const std::string expected =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"384\" height=\"256\" viewBox=\"0 0 256 256\" "
        "preserveAspectRatio=\"none\">\n"
        "<rect width=\"256\" height=\"256\" fill=\"#fff\"/>\n"
        "<g stroke-linecap=\"butt\" shape-rendering=\"crispEdges\">\n"
        "<g transform=\"translate(.5 .5)\">\n"
        "<g stroke-opacity=\".06\">\n<g stroke-width=\"1.5\">\n<g stroke=\"#000\">\n"
        "<line y1=\"-1\" x2=\"10\" y2=\"3\"/>\n"
        "<line x1=\"1\" x2=\"11\" y2=\"4\"/>\n"
        "</g>\n</g>\n</g>\n</g>\n"
        "<g transform=\"translate(1 .5)\">\n"
        "<g stroke-opacity=\".5\">\n"
        "<g stroke-width=\"3\">\n<g stroke=\"#f00\">\n"
        "<line x1=\"20\" y1=\"7\" x2=\"21\" y2=\"8\"/>\n"
        "<line x1=\"30\" y1=\"7\" x2=\"31\" y2=\"8\"/>\n"
        "</g>\n</g>\n"
        "<line stroke-width=\"4.5\" stroke=\"#123456\" x1=\"40\" y1=\"7\" x2=\"41\" y2=\"8\"/>\n"
        "</g>\n</g>\n"
        "<line transform=\"translate(.5 1)\" stroke-opacity=\".5\" stroke-width=\"3\" stroke=\"#123456\" "
        "x1=\".25\" x2=\"2\" y2=\"3\"/>\n"
        "</g>\n</svg>\n";
    EXPECT_EQ(PaintingSvg(strokes, 384, 256), expected);
}

}  // namespace
}  // namespace kanvo
