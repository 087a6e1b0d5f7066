// The fast preparations against their literal forms: identical palettes, labels,
// records and generator state on a table of pictures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/random.h"
#include "engine/color_subdivision.h"
#include "engine/contour_stage.h"
#include "engine/dab_stage.h"
#include "engine/random_stream.h"
#include "engine/region_fill_stage.h"
#include "tests/literal/literal_stages.h"
#include "tests/literal/literal_subdivision.h"
#include "tests/support/source_fixtures.h"

namespace kanvo {
namespace {

// Built on first use and kept for the whole run, so the pixel pointers taken from it stay valid
// and the pictures are made only once. The case names and the test bodies index the same table.
const std::vector<test::NamedSource>& Sources()
{
    static const std::vector<test::NamedSource> table = test::SourceTable();
    return table;
}

// GoogleTest accepts only letters, digits and underscores in parameter names. Only spaces and
// hyphens are replaced here, so a picture name with other punctuation needs another case.
std::string SourceName(int index)
{
    std::string name = Sources()[static_cast<std::size_t>(index)].name;
    for (char& c : name) {
        if (c == ' ' || c == '-') c = '_';
    }
    return name;
}

template <typename T> std::vector<T> Items(const GrowableArray<T>& array)
{
    return std::vector<T>(array.Data(), array.Data() + array.Count());
}

// The first index at which two record lists differ, for a readable failure.
template <typename T>
void ExpectSameRecords(const std::vector<T>& fast, const std::vector<T>& literal, const char* what)
{
    // Equal sizes are needed before the loop may index both lists. A failed ASSERT leaves only
    // this helper; the calling test goes on to its next comparison.
    ASSERT_EQ(fast.size(), literal.size()) << what;
    for (std::size_t i = 0; i < fast.size(); ++i) {
        ASSERT_TRUE(fast[i] == literal[i]) << what << " differ first at " << i;
    }
}

void ExpectSameCells(const PixelCell* fast, const std::vector<PixelCell>& literal)
{
    for (int p = 0; p < kCanvasPixels; ++p) {
        // The failure message turns the index back into a position: cell 515 is (3, 2), as 515 = 2
        // * 256 + 3.
        ASSERT_TRUE(fast[p] == literal[static_cast<std::size_t>(p)]) << "cell (" << p % 256 << ", " << p / 256 << ")";
    }
}

// ---- the subdivision ------------------------------------------------------

using SubdivisionCase = std::tuple<int, int, bool>;  // source, depth, contour weights

// Each fixture is an empty class of its own so that it can be instantiated with its own set of
// parameters.
class SubdivisionIdentityTest : public testing::TestWithParam<SubdivisionCase> {};

TEST_P(SubdivisionIdentityTest, PaletteAndLabelsEqualTheLiteralForm)
{
    const auto [source, depth, contour] = GetParam();
    const std::uint8_t* pixels = Sources()[static_cast<std::size_t>(source)].pixels.data();
    const ChannelWeights weights = contour ? kContourWeights : kUnitWeights;

    GrowableArray<ColorBox> literalPalette;
    // Both cell arrays start from the same unusual values, so a field that only one form writes
    // shows up as a difference instead of matching a zero by chance.
    std::vector<PixelCell> literalCells(kCanvasPixels, PixelCell{-1, -1, 9, 9});
    literal::Subdivide(pixels, depth, weights, literalPalette, literalCells.data());

    GrowableArray<ColorBox> palette;
    std::vector<PixelCell> cells(kCanvasPixels, PixelCell{-1, -1, 9, 9});
    Subdivide(pixels, depth, weights, palette, cells.data());

    ExpectSameRecords(Items(palette), Items(literalPalette), "palettes");
    ExpectSameCells(cells.data(), literalCells);
}

// The upper end of Range is excluded, so this covers pictures 0 to 5: 6 pictures, 4 depths and 2
// weightings make 48 cases. A picture added to the table is not tested until the range grows here
// and in the stage suites below.
INSTANTIATE_TEST_SUITE_P(Pictures, SubdivisionIdentityTest,
                         testing::Combine(testing::Range(0, 6), testing::Values(2, 3, 6, 9), testing::Bool()),
                         [](const testing::TestParamInfo<SubdivisionCase>& info) {
                             return SourceName(std::get<0>(info.param)) + "_depth" +
                                 std::to_string(std::get<1>(info.param)) +
                                 (std::get<2>(info.param) ? "_contour" : "_unit");
                         });

// ---- the generator runs ---------------------------------------------------

TEST(RandomStreamTest, JumpEqualsDrawingOneByOne)
{
    // Zero draws must leave the state as it was, and the small counts cover the first few jumps.
    // The largest shows that the jump still agrees after millions of single draws.
    for (const std::uint64_t k : {0u, 1u, 2u, 3u, 64u, 1000u, 4040000u}) {
        Random one(12345u);
        for (std::uint64_t i = 0; i < k; ++i) {
            one.Next();
        }
        EXPECT_EQ(LcgJumpOf(k).Apply(12345u), one.State()) << k << " draws";
    }
}

TEST(RandomStreamTest, ScrambleGridEqualsLiteralExchanges)
{
    // Counts around the block sizes of the fast form, and a seed away from 1.
    for (const int count : {0, 1, 15, 17, 1024, 1037, 5000}) {
        std::vector<literal::Position> expected(kCanvasPixels);
        std::vector<std::uint16_t> grid(kCanvasPixels);
        for (int i = 0; i < kCanvasPixels; ++i) {
            expected[static_cast<std::size_t>(i)] = literal::Position{i % 256, i / 256};
            // The fast form packs a position into one number, y * 256 + x. The largest, 65535,
            // just fits 16 bits.
            grid[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
        }
        // The literal exchanges draw from the thread's generator, while ScrambleGrid takes its
        // generator as an argument. Both must start from the same seed.
        ThreadRandom().Seed(0xDEADBEEFu);
        literal::ExchangePositions(expected, count, 249, 8);
        const std::uint32_t literalState = ThreadRandom().State();

        Random random(0xDEADBEEFu);
        ScrambleGrid(grid.data(), count, 249, 8, random);
        // Equal grids are not enough: the generator must also end in the same state, or whatever
        // draws next would get different numbers. With count 0 this also shows that both leave it
        // alike.
        EXPECT_EQ(random.State(), literalState) << count;
        for (int i = 0; i < kCanvasPixels; ++i) {
            const literal::Position p = expected[static_cast<std::size_t>(i)];
            ASSERT_EQ(grid[static_cast<std::size_t>(i)], p.y * 256 + p.x) << count << " at " << i;
        }
    }
}

// ---- whole stages ---------------------------------------------------------

// Both forms start from the same generator state; the state they leave behind
// must be the same too, since the next stage draws on from it.
constexpr std::uint32_t kStartStates[] = {1u, 0x6B8B4567u};

using StageCase = std::tuple<int, int>;  // source, start state (or variant)

class RegionFillIdentityTest : public testing::TestWithParam<StageCase> {};
class DabIdentityTest : public testing::TestWithParam<StageCase> {};
class ContourIdentityTest : public testing::TestWithParam<StageCase> {};

// Each picture is run with both depth and jitter pairs, depth 3 with jitter and depth 6 without.
TEST_P(RegionFillIdentityTest, RecordsCellsAndGeneratorEqualTheLiteralForm)
{
    const auto [source, state] = GetParam();
    const std::uint8_t* pixels = Sources()[static_cast<std::size_t>(source)].pixels.data();
    for (const auto& [depth, jitter] : {std::pair{3, true}, std::pair{6, false}}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        ThreadRandom().Seed(kStartStates[state]);
        literal::LiteralRegionFill expected(depth, jitter);
        expected.Prepare(pixels);
        // Saved before the generator is seeded again, which would overwrite it.
        const std::uint32_t literalState = ThreadRandom().State();

        // The literal run has moved the generator on. Without this second seed the fast form would
        // start where the literal one stopped, and the records would differ.
        ThreadRandom().Seed(kStartStates[state]);
        const auto stage = std::make_unique<CRegionFillStage>(depth, jitter);
        stage->Prepare(pixels);
        // An EXPECT, so the comparisons below still run and show whether the records differ as
        // well.
        EXPECT_EQ(ThreadRandom().State(), literalState);
        ExpectSameRecords(Items(stage->Palette()), Items(expected.palette), "palettes");
        ExpectSameCells(stage->Cells(), expected.cells);
        ExpectSameRecords(Items(stage->Strokes()), Items(expected.strokes), "strokes");
    }
}

TEST_P(DabIdentityTest, RecordsCellsAndGeneratorEqualTheLiteralForm)
{
    // Depth 6 from two generator states, depth 9 from the worker's start state.
    const auto [source, variant] = GetParam();
    const std::uint8_t* pixels = Sources()[static_cast<std::size_t>(source)].pixels.data();
    // Variant 0 is depth 6 from the first start state, 1 is depth 6 from the second, and 2 is
    // depth 9 from the first again. The names in DabCaseName follow the same order.
    const int n = variant == 2 ? 9 : 6;
    const std::uint32_t start = kStartStates[variant == 1 ? 1 : 0];
    ThreadRandom().Seed(start);
    literal::LiteralDab expected(n);
    expected.Prepare(pixels);
    const std::uint32_t literalState = ThreadRandom().State();

    ThreadRandom().Seed(start);
    const auto stage = std::make_unique<CDabStage>(n);
    stage->Prepare(pixels);
    EXPECT_EQ(ThreadRandom().State(), literalState);
    ExpectSameRecords(Items(stage->Palette()), Items(expected.palette), "palettes");
    ExpectSameCells(stage->Cells(), expected.cells);
    ExpectSameRecords(Items(stage->Dabs()), Items(expected.dabs), "dabs");
}

// The contour stage runs on the fast subdivision too.
TEST_P(ContourIdentityTest, RecordsAndGeneratorEqualTheLiteralForm)
{
    const auto [source, state] = GetParam();
    const std::uint8_t* pixels = Sources()[static_cast<std::size_t>(source)].pixels.data();
    for (const int n : {2, 3}) {
        SCOPED_TRACE("n " + std::to_string(n));
        // Seeded anew for each n, so the result for 3 does not depend on the draws made for 2.
        ThreadRandom().Seed(kStartStates[state]);
        literal::LiteralContour expected(n);
        expected.Prepare(pixels);
        const std::uint32_t literalState = ThreadRandom().State();

        ThreadRandom().Seed(kStartStates[state]);
        const auto stage = std::make_unique<CContourStage>(n);
        stage->Prepare(pixels);
        EXPECT_EQ(ThreadRandom().State(), literalState);
        // Palette and cells are compared before the strokes, so the first failure reported points
        // to the earliest result that differs.
        ExpectSameRecords(Items(stage->Palette()), Items(expected.palette), "palettes");
        ExpectSameCells(stage->Cells(), expected.cells);
        ExpectSameRecords(Items(stage->Strokes()), Items(expected.strokes), "strokes");
    }
}

// The name carries the index into kStartStates, not the state itself: "_state1" stands for the
// second entry.
std::string StageCaseName(const testing::TestParamInfo<StageCase>& info)
{
    return SourceName(std::get<0>(info.param)) + "_state" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Pictures, RegionFillIdentityTest,
                         testing::Combine(testing::Range(0, 6), testing::Values(0, 1)), StageCaseName);
std::string DabCaseName(const testing::TestParamInfo<StageCase>& info)
{
    static const char* const kVariants[] = {"_n6_state0", "_n6_state1", "_n9_state0"};
    // Indexed by the variant without a range check, so a further variant in the instantiation
    // below needs a name here first.
    return SourceName(std::get<0>(info.param)) + kVariants[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Pictures, DabIdentityTest, testing::Combine(testing::Range(0, 6), testing::Values(0, 1, 2)),
                         DabCaseName);
// Only the first start state is used for the contour stage, which makes 6 cases, each covering n =
// 2 and n = 3.
INSTANTIATE_TEST_SUITE_P(Pictures, ContourIdentityTest, testing::Combine(testing::Range(0, 6), testing::Values(0)),
                         StageCaseName);

}  // namespace
}  // namespace kanvo
