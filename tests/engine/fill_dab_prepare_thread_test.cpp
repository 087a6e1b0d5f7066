#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/random.h"
#include "engine/dab_stage.h"
#include "engine/preparation_scratch.h"
#include "engine/region_fill_stage.h"
#include "tests/support/source_fixtures.h"

namespace kanvo {
namespace {

struct Stages {
    std::unique_ptr<CRegionFillStage> fill = std::make_unique<CRegionFillStage>(3, true);
    std::unique_ptr<CDabStage> dab = std::make_unique<CDabStage>(6);
    // As a worker does: both stages with one scratch.
    void Prepare(const test::SourceBuffer& source)
    {
        PreparationScratch scratch;
        fill->Prepare(source.data(), scratch);
        dab->Prepare(source.data(), scratch);
    }
    // Each stage with working memory of its own.
    void PrepareApart(const test::SourceBuffer& source)
    {
        fill->Prepare(source.data());
        dab->Prepare(source.data());
    }
};

template <typename T> bool SameRecords(const GrowableArray<T>& a, const GrowableArray<T>& b)
{
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

// Two artworks prepare at once on two workers, each from its thread's generator
// at state 1 and with its own scratch, while the main thread polls the step
// figures.  Each ends exactly as a preparation alone on the main thread, with
// nothing shared between its stages.
TEST(FillDabPrepareThreadTest, TwoArtworksPreparingAtOnceMatchSeparatePreparations)
{
    const test::SourceBuffer sources[2] = {test::PhotoLikeSource(), test::NoiseSource(5)};
    Stages concurrent[2];
    std::thread workers[2];
    for (int k = 0; k < 2; ++k) {
        workers[k] = std::thread([&, k] { concurrent[k].Prepare(sources[k]); });
    }
    while (!concurrent[0].dab->IsPrepared() || !concurrent[1].dab->IsPrepared()) {
        for (const Stages& s : concurrent) {
            EXPECT_EQ(s.dab->GetStepCount(), 65536);
            EXPECT_EQ(s.dab->GetStepsDone(), 0);
            // The figures are read before the flag: a stage still unprepared
            // afterwards was unprepared when they were read (the flag is never
            // cleared), while the other order races with the publication.
            const int fillSteps = s.fill->GetStepCount();
            const bool fillFinished = s.fill->IsFinished();
            if (!s.fill->IsPrepared()) {
                EXPECT_EQ(fillSteps, 65536);
                EXPECT_FALSE(fillFinished);
            }
        }
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (int k = 0; k < 2; ++k) {
        Stages alone;
        ThreadRandom().Seed(1);
        alone.PrepareApart(sources[k]);
        EXPECT_TRUE(SameRecords(concurrent[k].fill->Strokes(), alone.fill->Strokes())) << k;
        EXPECT_TRUE(SameRecords(concurrent[k].fill->Palette(), alone.fill->Palette())) << k;
        EXPECT_TRUE(SameRecords(concurrent[k].dab->Dabs(), alone.dab->Dabs())) << k;
        EXPECT_TRUE(SameRecords(concurrent[k].dab->Palette(), alone.dab->Palette())) << k;
    }
}

}  // namespace
}  // namespace kanvo
