// The stages as a worker prepares them, one after the other with one scratch (each
// subdivision carrying on from the one before), against their literal forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/random.h"
#include "engine/contour_stage.h"
#include "engine/dab_stage.h"
#include "engine/preparation_scratch.h"
#include "engine/region_fill_stage.h"
#include "tests/literal/literal_stages.h"
#include "tests/support/source_fixtures.h"

namespace kanvo {
namespace {

// Comparing the counts first keeps the index into b within its records. The element type needs
// only an operator==.
template <typename T> bool SameRecords(const GrowableArray<T>& a, const GrowableArray<T>& b)
{
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

// Both sides must hold at least kCanvasPixels cells, since neither length is checked here.
bool SameCells(const PixelCell* fast, const std::vector<PixelCell>& literal)
{
    for (int p = 0; p < kCanvasPixels; ++p) {
        if (!(fast[p] == literal[static_cast<std::size_t>(p)])) return false;
    }
    return true;
}

TEST(SharedScratchTest, StagesSharingOneScratchEqualTheLiteralForms)
{
    // The dab stage at depth 6 takes over the boxes of the second fill as they
    // are, at depth 9 it cuts on from them: each on every other picture.
    const std::vector<test::NamedSource> sources = test::SourceTable();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const test::NamedSource& source = sources[i];
        const int dabDepth = i % 2 == 0 ? 6 : 9;
        SCOPED_TRACE(source.name + ", dab depth " + std::to_string(dabDepth));
        const std::uint8_t* pixels = source.pixels.data();
        // The literal stages and the fast ones draw from the same thread generator, so both runs
        // start from seed 1 and prepare in the same order. Swapping two stages on one side alone
        // would shift the draws of those after them.
        ThreadRandom().Seed(1);
        literal::LiteralContour c2(2), c3(3);
        literal::LiteralRegionFill f3(3, true), f6(6, false);
        literal::LiteralDab dab(dabDepth);
        c2.Prepare(pixels);
        c3.Prepare(pixels);
        f3.Prepare(pixels);
        f6.Prepare(pixels);
        dab.Prepare(pixels);
        // The state is kept before the generator is seeded again for the second run.
        const std::uint32_t literalState = ThreadRandom().State();

        ThreadRandom().Seed(1);
        // Each picture gets a new scratch, so boxes carry over from stage to stage but never from
        // one picture to the next.
        PreparationScratch scratch;
        const auto fc2 = std::make_unique<CContourStage>(2), fc3 = std::make_unique<CContourStage>(3);
        const auto ff3 = std::make_unique<CRegionFillStage>(3, true);
        const auto ff6 = std::make_unique<CRegionFillStage>(6, false);
        const auto fdab = std::make_unique<CDabStage>(dabDepth);
        // The depths run 2, 3, 3, 6 and then 6 or 9. They never fall, so each stage can go on from
        // the boxes left in the scratch by the one before.
        fc2->Prepare(pixels, scratch);
        fc3->Prepare(pixels, scratch);
        ff3->Prepare(pixels, scratch);
        ff6->Prepare(pixels, scratch);
        fdab->Prepare(pixels, scratch);
        // Equal end states show that both runs took their draws alike, which equal records alone
        // would not prove: a surplus draw after the last record would show only here.
        EXPECT_EQ(ThreadRandom().State(), literalState);

        EXPECT_TRUE(SameRecords(fc2->Strokes(), c2.strokes) && SameRecords(fc2->Palette(), c2.palette));
        EXPECT_TRUE(SameRecords(fc3->Strokes(), c3.strokes) && SameRecords(fc3->Palette(), c3.palette));
        EXPECT_TRUE(SameRecords(ff3->Strokes(), f3.strokes) && SameRecords(ff3->Palette(), f3.palette));
        EXPECT_TRUE(SameRecords(ff6->Strokes(), f6.strokes) && SameRecords(ff6->Palette(), f6.palette));
        EXPECT_TRUE(SameRecords(fdab->Dabs(), dab.dabs) && SameRecords(fdab->Palette(), dab.palette));
        EXPECT_TRUE(SameCells(fc3->Cells(), c3.cells));
        EXPECT_TRUE(SameCells(ff6->Cells(), f6.cells));
        EXPECT_TRUE(SameCells(fdab->Cells(), dab.cells));
    }
}

}  // namespace
}  // namespace kanvo
