// Preparing one artwork's seven stages on one thread, in the fast form the saver
// uses and in the literal form of the algorithms, with the dab stage at n = 6 and
// n = 9, on a synthetic photograph.  After the runs a summary gives the ratio of
// the two forms and the memory that one artwork's stages hold.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/random.h"
#include "engine/contour_stage.h"
#include "engine/dab_stage.h"
#include "engine/pause_stage.h"
#include "engine/preparation_scratch.h"
#include "engine/region_fill_stage.h"
#include "engine/wipe_stage.h"
#include "tests/literal/literal_stages.h"
#include "tests/support/source_fixtures.h"

namespace kanvo {
namespace {

const test::SourceBuffer& Photo()
{
    static const test::SourceBuffer source = test::PhotoLikeSource();
    return source;
}

// The default drawing speed and pause length.
PauseTiming DefaultTiming()
{
    static const std::int32_t speed = 50;
    static const std::int32_t duration = 5;
    return PauseTiming{&speed, &duration};
}

std::vector<std::unique_ptr<CStrokeStage>> MakePipeline(int dabDepth)
{
    std::vector<std::unique_ptr<CStrokeStage>> stages;
    stages.push_back(std::make_unique<CContourStage>(2));
    stages.push_back(std::make_unique<CContourStage>(3));
    stages.push_back(std::make_unique<CRegionFillStage>(3, true));
    stages.push_back(std::make_unique<CRegionFillStage>(6, false));
    stages.push_back(std::make_unique<CDabStage>(dabDepth));
    stages.push_back(std::make_unique<CPauseStage>(DefaultTiming()));
    stages.push_back(std::make_unique<CWipeStage>());
    return stages;
}

void BM_PrepareFast(benchmark::State& state)
{
    const int dabDepth = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto stages = MakePipeline(dabDepth);
        ThreadRandom().Seed(1);  // a worker thread's generator starts at state 1
        state.ResumeTiming();
        // As a worker does: one scratch for the seven stages, fresh for each
        // artwork, so the colours are collected anew every time.
        PreparationScratch scratch;
        for (auto& stage : stages) {
            stage->Prepare(Photo().data(), scratch);
        }
        benchmark::DoNotOptimize(stages.back()->GetStepCount());
        state.PauseTiming();
        stages.clear();
        state.ResumeTiming();
    }
}

struct LiteralPipeline {
    explicit LiteralPipeline(int dabDepth) : dab(dabDepth) {}
    literal::LiteralContour contour2{2};
    literal::LiteralContour contour3{3};
    literal::LiteralRegionFill fill3{3, true};
    literal::LiteralRegionFill fill6{6, false};
    literal::LiteralDab dab;
    CPauseStage pause{DefaultTiming()};
    CWipeStage wipe;
};

void BM_PrepareLiteral(benchmark::State& state)
{
    const int dabDepth = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto pipeline = std::make_unique<LiteralPipeline>(dabDepth);
        ThreadRandom().Seed(1);
        state.ResumeTiming();
        const std::uint8_t* source = Photo().data();
        pipeline->contour2.Prepare(source);
        pipeline->contour3.Prepare(source);
        pipeline->fill3.Prepare(source);
        pipeline->fill6.Prepare(source);
        pipeline->dab.Prepare(source);
        pipeline->pause.Prepare(source);
        pipeline->wipe.Prepare(source);
        benchmark::DoNotOptimize(pipeline->wipe.GetStepCount());
        state.PauseTiming();
        pipeline.reset();
        state.ResumeTiming();
    }
}

// One fast stage on its own, from the generator state the pipeline gives it.  The
// scratch is the one the stages before it have used, and from the second run on
// it holds the stage's own last subdivision as well.
void BM_PrepareFastStage(benchmark::State& state)
{
    const int position = static_cast<int>(state.range(0));
    const int dabDepth = static_cast<int>(state.range(1));
    auto warmup = MakePipeline(dabDepth);
    PreparationScratch scratch;
    ThreadRandom().Seed(1);
    for (int i = 0; i < position; ++i) {
        warmup[static_cast<std::size_t>(i)]->Prepare(Photo().data(), scratch);
    }
    const std::uint32_t start = ThreadRandom().State();
    for (auto _ : state) {
        state.PauseTiming();
        auto stages = MakePipeline(dabDepth);
        ThreadRandom().Seed(start);
        state.ResumeTiming();
        stages[static_cast<std::size_t>(position)]->Prepare(Photo().data(), scratch);
        state.PauseTiming();
        stages.clear();
        state.ResumeTiming();
    }
}

// The machine is shared, so every figure is taken over several repetitions and
// the fastest one stands for the work itself.
double Fastest(const std::vector<double>& times)
{
    double best = times.empty() ? 0.0 : times[0];
    for (const double t : times) {
        best = t < best ? t : best;
    }
    return best;
}

BENCHMARK(BM_PrepareFast)
    ->Arg(6)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Repetitions(7)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PrepareLiteral)
    ->Arg(6)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PrepareFastStage)
    ->ArgNames({"stage", "dab"})
    ->Args({0, 9})
    ->Args({1, 9})
    ->Args({2, 9})
    ->Args({3, 9})
    ->Args({4, 6})
    ->Args({4, 9})
    ->Args({6, 9})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest);

// Collects the fastest repetition of every benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                millis[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> millis;
};

template <typename T> std::size_t ArrayBytes(const GrowableArray<T>& array)
{
    return static_cast<std::size_t>(array.Count()) * sizeof(T);
}

void PrintMemory(int dabDepth)
{
    auto stages = MakePipeline(dabDepth);
    ThreadRandom().Seed(1);
    PreparationScratch scratch;
    for (auto& stage : stages) {
        stage->Prepare(Photo().data(), scratch);
    }
    const auto& c2 = dynamic_cast<const CContourStage&>(*stages[0]);
    const auto& c3 = dynamic_cast<const CContourStage&>(*stages[1]);
    const auto& f3 = dynamic_cast<const CRegionFillStage&>(*stages[2]);
    const auto& f6 = dynamic_cast<const CRegionFillStage&>(*stages[3]);
    const auto& dab = dynamic_cast<const CDabStage&>(*stages[4]);
    const auto& wipe = dynamic_cast<const CWipeStage&>(*stages[6]);
    const std::size_t sizes[7] = {
        sizeof(CContourStage) + ArrayBytes(c2.Palette()) + ArrayBytes(c2.Strokes()),
        sizeof(CContourStage) + ArrayBytes(c3.Palette()) + ArrayBytes(c3.Strokes()),
        sizeof(CRegionFillStage) + ArrayBytes(f3.Palette()) + ArrayBytes(f3.Strokes()),
        sizeof(CRegionFillStage) + ArrayBytes(f6.Palette()) + ArrayBytes(f6.Strokes()),
        sizeof(CDabStage) + ArrayBytes(dab.Palette()) + ArrayBytes(dab.Dabs()),
        sizeof(CPauseStage),
        sizeof(CWipeStage) + ArrayBytes(wipe.Pieces()),
    };
    const char* names[7] = {"contour 2", "contour 3", "fill 3", "fill 6", "dab", "pause", "wipe"};
    std::size_t total = 0;
    std::printf("memory of one artwork's stages, dab n = %d (object + records, KiB):", dabDepth);
    for (int i = 0; i < 7; ++i) {
        std::printf(" %s %.0f;", names[i], static_cast<double>(sizes[i]) / 1024.0);
        total += sizes[i];
    }
    std::printf(" total %.0f KiB\n", static_cast<double>(total) / 1024.0);
    std::printf("records: contour %d + %d, fill %d + %d, dabs %d, wipe %d\n", c2.Strokes().Count(),
                c3.Strokes().Count(), f3.Strokes().Count(), f6.Strokes().Count(), dab.Dabs().Count(),
                wipe.Pieces().Count());
}

}  // namespace
}  // namespace kanvo

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    kanvo::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const int n : {6, 9}) {
        char fastName[64], literalName[64];
        std::snprintf(fastName, sizeof fastName, "BM_PrepareFast/%d", n);
        std::snprintf(literalName, sizeof literalName, "BM_PrepareLiteral/%d", n);
        const auto fast = reporter.millis.find(fastName);
        const auto literal = reporter.millis.find(literalName);
        if (fast != reporter.millis.end() && literal != reporter.millis.end()) {
            std::printf("all seven stages, dab n = %d (fastest of the repetitions): fast %.2f ms, "
                        "literal %.1f ms, %.1f times faster\n",
                        n, fast->second, literal->second, literal->second / fast->second);
        }
    }
    kanvo::PrintMemory(6);
    kanvo::PrintMemory(9);
    benchmark::Shutdown();
    return 0;
}
