// The grid exchanges in every form the processor may run (vector and portable)
// against the literal exchanges, for each table shape the stages use.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/random_stream.h"
#include "platform/geometry.h"
#include "platform/random.h"
#include "tests/literal/literal_stages.h"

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

}  // namespace
}  // namespace kanvo
