// The wipe's 800 pieces against a small model of its four sweeps, written
// straight from the sweep rules: every piece, for several generator states, and
// the generator's state afterwards (so that the number and order of draws match).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/random.h"
#include "engine/wipe_stage.h"

namespace kanvo {
namespace {

struct ModelPoint {
    std::int32_t x, y;
};

// One sweep: `count` positions of the line a-b, five pieces each; after each
// position the rule moves a (even positions) or b (odd ones).
template <typename Move> void ModelSweep(std::vector<WipeStroke>& out, ModelPoint a, ModelPoint b, int count, Move move)
{
    for (int i = 0; i < count; ++i) {
        const std::int32_t dx = b.x - a.x;
        const std::int32_t dy = b.y - a.y;
        for (int j = 0; j < 5; ++j) {
            out.push_back({a.x + j * dx / 5, a.y + j * dy / 5, a.x + (j + 1) * dx / 5, a.y + (j + 1) * dy / 5});
        }
        ModelPoint& moved = (i % 2 == 0) ? a : b;
        move(moved);
    }
}

std::vector<WipeStroke> ModelPieces(Random& r)
{
    const double pi = 3.14159265358979323846;
    const auto trunc = [](double v) {
        return static_cast<std::int32_t>(v);
    };
    std::vector<WipeStroke> out;

    const double t = (r.Next() % 1000) * 0.006283185307179587;
    ModelSweep(out, {trunc(std::cos(t - pi / 4) * 200 + 128), trunc(std::sin(t - pi / 4) * 200 + 128)},
               {trunc(std::cos(t + pi / 4) * 200 + 128), trunc(std::sin(t + pi / 4) * 200 + 128)}, 20,
               [&](ModelPoint& p) {
                   const int l = r.Next() % 20 + 20;
                   const int s = r.Next() % 50;
                   p.x = trunc(p.x - (s + std::cos(t) * l - 25));
                   const int l2 = r.Next() % 20 + 20;
                   const int s2 = r.Next() % 50;
                   p.y = trunc(p.y - (s2 + std::sin(t) * l2 - 25));
               });
    ModelSweep(out, {0, 0}, {-282, 282}, 20, [&](ModelPoint& p) {
        p.x = p.x + r.Next() % 20 + 20;
        p.y = p.y + r.Next() % 50 - 25;
    });
    const auto down = [&](ModelPoint& p) {
        p.y = p.y + r.Next() % 20 + 20;
        p.x = p.x + r.Next() % 50 - 25;
    };
    ModelSweep(out, {-20, -100}, {349, 53}, 20, down);
    ModelSweep(out, {-250, -250}, {750, -250}, 100, down);
    return out;
}

TEST(WipeModelTest, EveryPieceOfEverySweepMatchesTheModel)
{
    for (const std::uint32_t seed : {1u, 2u, 77u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Random model(seed);
        const std::vector<WipeStroke> expected = ModelPieces(model);
        ASSERT_EQ(expected.size(), 800u);

        CWipeStage stage;
        ThreadRandom().Seed(seed);
        stage.Prepare(nullptr);
        EXPECT_EQ(ThreadRandom().State(), model.State()) << "a different number of draws";
        ASSERT_EQ(stage.Pieces().Count(), 800);
        int mismatches = 0;
        for (int i = 0; i < 800 && mismatches < 5; ++i) {
            const WipeStroke& got = stage.Pieces()[i];
            const WipeStroke& want = expected[static_cast<std::size_t>(i)];
            if (!(got == want)) {
                ++mismatches;
                ADD_FAILURE() << "piece " << i << " (sweep " << (i < 300 ? i / 100 + 1 : 4) << "): got " << got.x0
                              << "," << got.y0 << "-" << got.x1 << "," << got.y1 << ", want " << want.x0 << ","
                              << want.y0 << "-" << want.x1 << "," << want.y1;
            }
        }
    }
}

}  // namespace
}  // namespace kanvo
