// The grid exchanges in every form the processor may run (vector and portable)
// against the literal exchanges, for each table shape the stages use.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "core/geometry.h"
#include "core/random.h"
#include "engine/artwork.h"
#include "engine/random_stream.h"
#include "tests/literal/literal_stages.h"
#include "tests/support/source_fixtures.h"

namespace kanvo {
namespace {

struct Shape {
    int span;
    int reach;
};

std::vector<std::uint16_t> IdentityGrid()
{
    std::vector<std::uint16_t> grid(kCanvasPixels);
    for (int i = 0; i < kCanvasPixels; ++i) {
        grid[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
    }
    return grid;
}

TEST(ScrambleGridFormsTest, VectorAndPortableFormsEqualTheLiteralExchanges)
{
    // Counts around the 16-exchange groups and the portable form's chunks; a
    // count of 20000 makes exchanges meet at the same entries often.
    for (const Shape shape : {Shape{253, 4}, Shape{241, 16}, Shape{249, 8}}) {
        for (const int count : {1, 15, 16, 17, 31, 32, 33, 255, 257, 20000}) {
            SCOPED_TRACE(testing::Message() << "span " << shape.span << " count " << count);
            std::vector<literal::Position> expected(kCanvasPixels);
            for (int i = 0; i < kCanvasPixels; ++i) {
                expected[static_cast<std::size_t>(i)] = literal::Position{i % 256, i / 256};
            }
            ThreadRandom().Seed(0x2545F491u);
            literal::ExchangePositions(expected, count, shape.span, shape.reach);
            const std::uint32_t literalState = ThreadRandom().State();

            std::vector<std::uint16_t> vector = IdentityGrid(), portable = IdentityGrid();
            Random vectorRandom(0x2545F491u), portableRandom(0x2545F491u);
            ScrambleGrid(vector.data(), count, shape.span, shape.reach, vectorRandom);
            ScrambleGridPortable(portable.data(), count, shape.span, shape.reach, portableRandom);
            EXPECT_EQ(vectorRandom.State(), literalState);
            EXPECT_EQ(portableRandom.State(), literalState);
            for (int i = 0; i < kCanvasPixels; ++i) {
                const literal::Position p = expected[static_cast<std::size_t>(i)];
                const auto want = static_cast<std::uint16_t>(p.y * 256 + p.x);
                ASSERT_EQ(vector[static_cast<std::size_t>(i)], want) << "vector form at " << i;
                ASSERT_EQ(portable[static_cast<std::size_t>(i)], want) << "portable form at " << i;
            }
        }
    }
}

TEST(ScrambleGridFormsTest, EveryShapeTheStagesUseHasItsKernel)
{
    // The kernels are chosen by literal shapes: a stage whose shape changed would
    // still give the right tables, only slowly.  The saver's whole pipeline, in
    // both qualities, must not draw one by one even once.
    const test::SourceBuffer source = test::PhotoLikeSource();
    auto image = std::make_unique<SourceImage>();
    image->sourceWidth = 256;
    image->sourceHeight = 256;
    std::copy(source.begin(), source.end(), image->pixels.begin());
    const std::int32_t speed = 50, duration = 5;
    for (const bool highQuality : {false, true}) {
        const std::uint64_t before = OneByOneScrambleRuns();
        CArtwork artwork;
        artwork.SetSource(*image);
        artwork.BuildStages(highQuality, PauseTiming{&speed, &duration});
        artwork.PrepareStages();
        ASSERT_FALSE(artwork.HasFailed()) << artwork.FailureMessage();
        EXPECT_EQ(OneByOneScrambleRuns(), before) << (highQuality ? "high quality" : "normal quality");
    }
    // A shape without a kernel is seen.
    const std::uint64_t before = OneByOneScrambleRuns();
    std::vector<std::uint16_t> grid = IdentityGrid();
    Random random(5u);
    ScrambleGrid(grid.data(), 10, 251, 4, random);
    EXPECT_EQ(OneByOneScrambleRuns(), before + 1);
}

TEST(DrawsBetweenLowHalvesTest, ReachesEveryLowHalfFromAnyState)
{
    for (const std::uint32_t from : {0u, 0xBEEF1234u}) {
        for (std::uint32_t low = 0; low < 0x10000u; ++low) {
            const std::uint32_t to = 0x5A5A0000u | low;
            const std::uint32_t draws = DrawsBetweenLowHalves(from, to);
            ASSERT_LT(draws, 0x10000u);
            ASSERT_EQ(LcgJumpOf(draws).Apply(from) & 0xFFFFu, low) << "from " << from;
        }
    }
}

TEST(ScrambleGridFormsTest, VectorFormEqualsPortableFormFromEveryLowHalf)
{
    // The vector form reads its tables from where the low half of the state after
    // the first draw stands in its cycle; every one of the 65536 places starts a
    // run here, with high halves of all kinds.  The 33 exchanges of each run span
    // three groups, so every way of running past the end of a table is met.  Both
    // grids carry on from run to run: a wrong exchange leaves them different.
    constexpr LcgJump kBack = LcgJumpOf(0xFFFFFFFFu);  // one draw backwards
    std::vector<std::uint16_t> vector = IdentityGrid(), portable = IdentityGrid();
    Random highs(99u);
    const Shape shapes[] = {{253, 4}, {241, 16}, {249, 8}};
    for (std::uint32_t place = 0; place < 0x10000u; ++place) {
        const std::uint32_t low = LcgJumpOf(place).Apply(0u) & 0xFFFFu;
        const auto high = static_cast<std::uint32_t>(highs.Next()) << 17 ^ static_cast<std::uint32_t>(highs.Next());
        const std::uint32_t start = kBack.Apply((high << 16) | low);
        const Shape shape = shapes[place % 3];
        Random vectorRandom(start), portableRandom(start);
        ScrambleGrid(vector.data(), 33, shape.span, shape.reach, vectorRandom);
        ScrambleGridPortable(portable.data(), 33, shape.span, shape.reach, portableRandom);
        ASSERT_EQ(vectorRandom.State(), portableRandom.State()) << "place " << place;
        if (place % 4096 == 4095) {
            ASSERT_EQ(vector, portable) << "after place " << place;
        }
    }
}

TEST(ScrambleGridThreadTest, FirstUsesOnTwoThreadsAtOnceAgree)
{
    // The vector form's tables are built by whichever thread comes first.
    std::vector<std::uint16_t> expected = IdentityGrid();
    Random expectedRandom(7u);
    ScrambleGridPortable(expected.data(), 5000, 253, 4, expectedRandom);
    std::vector<std::uint16_t> grids[2] = {IdentityGrid(), IdentityGrid()};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = std::thread([&grids, t] {
            Random random(7u);
            ScrambleGrid(grids[t].data(), 5000, 253, 4, random);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(grids[0], expected);
    EXPECT_EQ(grids[1], expected);
}

}  // namespace
}  // namespace kanvo
