/*
 * Checks the wipe stage from its prepared pieces to the lines it draws. Prepare takes its random
 * moves from the thread's generator, so each test seeds that generator first. Pieces come in
 * groups of five that form one position of a line from end A to end B, and the groups follow one
 * another through four sweeps. The tests compare fixed starting positions, then the movement
 * between positions, and finally a complete drawing run.
 */
#include <gtest/gtest.h>

#include "core/random.h"
#include "engine/wipe_stage.h"
#include "tests/support/recording_line.h"

namespace kanvo {
namespace {

// Copies the pieces into a vector so that the tests can cut out ranges and compare them whole.
std::vector<WipeStroke> PieceList(const CWipeStage& stage)
{
    std::vector<WipeStroke> pieces;
    for (int i = 0; i < stage.Pieces().Count(); ++i) pieces.push_back(stage.Pieces()[i]);
    return pieces;
}

TEST(WipeStageTest, EveryPreparationHasEightHundredPiecesAndTheFixedSweepStarts)
{
    for (std::uint32_t seed : {1u, 2u, 12345u, 0xFFFFFFFFu}) {
        CWipeStage stage;
        ThreadRandom().Seed(seed);
        stage.Prepare(nullptr);  // the source is not read
        ASSERT_TRUE(stage.IsPrepared());
        const auto pieces = PieceList(stage);
        ASSERT_EQ(pieces.size(), 800u);
        // 800 pieces drawn ten times each make 8000 steps.
        EXPECT_EQ(stage.GetStepCount(), 8000);
        // Sweep 2 starts at index 100, sweep 4 at 300; divisions truncate toward zero.
        const std::vector<WipeStroke> sweep2{{0, 0, -56, 56},
                                             {-56, 56, -112, 112},
                                             {-112, 112, -169, 169},
                                             {-169, 169, -225, 225},
                                             {-225, 225, -282, 282}};
        // The line spans 369 by 153, so the second joint is x = -20 + 2 * 369 / 5 = 127 and y =
        // -100 + 2 * 153 / 5 = -39.
        const std::vector<WipeStroke> sweep3{
            {-20, -100, 53, -70}, {53, -70, 127, -39}, {127, -39, 201, -9}, {201, -9, 275, 22}, {275, 22, 349, 53}};
        const std::vector<WipeStroke> sweep4{{-250, -250, -50, -250},
                                             {-50, -250, 150, -250},
                                             {150, -250, 350, -250},
                                             {350, -250, 550, -250},
                                             {550, -250, 750, -250}};
        EXPECT_EQ(std::vector<WipeStroke>(pieces.begin() + 100, pieces.begin() + 105), sweep2);
        EXPECT_EQ(std::vector<WipeStroke>(pieces.begin() + 200, pieces.begin() + 205), sweep3);
        EXPECT_EQ(std::vector<WipeStroke>(pieces.begin() + 300, pieces.begin() + 305), sweep4);
        // Each line position is one straight line in five joined pieces.
        for (std::size_t i = 0; i < 800; i += 5) {
            // Starts at 1 because only pieces within a group join; piece 5 begins a new position
            // and need not touch piece 4.
            for (std::size_t j = 1; j < 5; ++j) {
                EXPECT_EQ(pieces[i + j].x0, pieces[i + j - 1].x1);
                EXPECT_EQ(pieces[i + j].y0, pieces[i + j - 1].y1);
            }
        }
    }
}

TEST(WipeStageTest, SweepMovesAlternateEndsByTheirRules)
{
    CWipeStage stage;
    ThreadRandom().Seed(1);
    stage.Prepare(nullptr);
    const auto pieces = PieceList(stage);
    // Sweep 4 (from index 300): position 1 moved A, position 2 moved B, downwards
    // by 20..39 with a sideways step of -25..24.
    for (int position = 1; position < 100; ++position) {
        const WipeStroke& prevStart = pieces[300 + 5 * (position - 1)];
        // The fifth piece of a group ends exactly at B, as the first starts exactly at A. For
        // position 1 these are pieces 304 and 300, compared with 309 and 305.
        const WipeStroke& prevEnd = pieces[300 + 5 * (position - 1) + 4];
        const WipeStroke& start = pieces[300 + 5 * position];
        const WipeStroke& end = pieces[300 + 5 * position + 4];
        const bool movedA = (position - 1) % 2 == 0;
        const int dy = movedA ? start.y0 - prevStart.y0 : end.y1 - prevEnd.y1;
        const int dx = movedA ? start.x0 - prevStart.x0 : end.x1 - prevEnd.x1;
        EXPECT_GE(dy, 20);
        EXPECT_LE(dy, 39);
        EXPECT_GE(dx, -25);
        EXPECT_LE(dx, 24);
        // The end whose turn it was not must keep its x.
        EXPECT_EQ(movedA ? end.x1 : start.x0, movedA ? prevEnd.x1 : prevStart.x0);
    }
}

TEST(WipeStageTest, DrawsEachPieceTenTimesTwentyWideInTranslucentWhite)
{
    CWipeStage stage;
    ThreadRandom().Seed(1);
    stage.Prepare(nullptr);
    test::RecordingLine line;
    // Seeded again because Prepare has used the generator; this makes the jitter repeatable.
    ThreadRandom().Seed(42);
    for (int step = 0; step < 8000; ++step) stage.DrawStep(line);
    EXPECT_TRUE(stage.IsFinished());
    ASSERT_EQ(line.lines.size(), 8000u);
    EXPECT_EQ(line.setWidths, 1);
    for (int step = 0; step < 8000; ++step) {
        // Integer division maps steps 0 to 9 to piece 0 and step 7999 to piece 799.
        const WipeStroke& piece = stage.Pieces()[step / 10];
        const test::DrawnLine& drawn = line.lines[step];
        ASSERT_EQ(drawn.argb, 0x40FFFFFFu);
        ASSERT_EQ(drawn.width, 20.0f);
        // Jitter only subtracts 0 or 1, so a drawn coordinate never lies above its piece's.
        ASSERT_TRUE(drawn.p0.x - piece.x0 >= -1 && drawn.p0.x - piece.x0 <= 0);
        ASSERT_TRUE(drawn.p1.y - piece.y1 >= -1 && drawn.p1.y - piece.y1 <= 0);
    }
    // A step after the end draws nothing and leaves the count at 8000.
    stage.DrawStep(line);
    EXPECT_EQ(line.lines.size(), 8000u);
    EXPECT_EQ(stage.GetStepsDone(), 8000);
}

}  // namespace
}  // namespace kanvo
