// The cost of the saver's typical strokes through the software line drawer: a dab
// (1.5 wide, one pixel long), a fill stroke (7.5 wide, 30 px, the fill stages'
// widest) and a wipe piece (20 wide, 80 px), at spread positions and angles on the
// 256 x 256 canvas, and on the sharp canvas at scale 2, 4 and 8 (the argument),
// with the texels drawn a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/random.h"
#include "raster/software_line.h"
#include "raster/surface.h"

namespace kanvo {
namespace {

struct Stroke {
    Vec2 p0;
    Vec2 p1;
};

// Strokes of the given length inside the canvas, each at its own angle.
std::vector<Stroke> MakeStrokes(double length)
{
    Random random(12345);
    std::vector<Stroke> strokes;
    for (int i = 0; i < 1024; ++i) {
        const double angle = random.Next() * (6.283185307179586 / 32768.0);
        const double margin = length / 2.0 + 1.0;
        const double cx = margin + random.Next() * ((256.0 - 2.0 * margin) / 32768.0);
        const double cy = margin + random.Next() * ((256.0 - 2.0 * margin) / 32768.0);
        // Integer end points, as the stages' records have.
        const double hx = std::cos(angle) * length / 2.0;
        const double hy = std::sin(angle) * length / 2.0;
        strokes.push_back({{static_cast<float>(std::trunc(cx - hx)), static_cast<float>(std::trunc(cy - hy))},
                           {static_cast<float>(std::trunc(cx + hx)), static_cast<float>(std::trunc(cy + hy))}});
    }
    return strokes;
}

std::vector<Stroke> MakeDabs()
{
    Random random(777);
    std::vector<Stroke> dabs;
    for (int i = 0; i < 1024; ++i) {
        const float x = static_cast<float>(random.Next() % 256);
        const float y = static_cast<float>(random.Next() % 256);
        dabs.push_back({{x + 0.5f, y}, {x - 0.5f, y}});
    }
    return dabs;
}

void DrawStrokes(benchmark::State& state, const std::vector<Stroke>& strokes, float width, std::uint32_t argb)
{
    const int scale = static_cast<int>(state.range(0));
    Surface canvas(kCanvasSize * scale, kCanvasSize * scale);
    canvas.Clear(0x00FFFFFFu);
    SoftwareLine software(&canvas, scale);
    ILine& line = software;
    line.SetWidth(width);
    line.Begin();
    std::size_t next = 0;
    for (auto _ : state) {
        const Stroke& s = strokes[next];
        next = (next + 1) % strokes.size();
        const Vec2 points[2] = {s.p0, s.p1};
        benchmark::DoNotOptimize(line.Draw(points, 2, argb));
        benchmark::ClobberMemory();
    }
    line.End();
    state.SetItemsProcessed(state.iterations());
    // Texels covered: the work at scale 1 (less the setup) times the scale squared.
    state.counters["work/stroke"] = benchmark::Counter(
        static_cast<double>(software.GetWork()) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1)));
}

void BM_Dab(benchmark::State& state)
{
    static const std::vector<Stroke> dabs = MakeDabs();
    DrawStrokes(state, dabs, 1.5f, 0xA0336699u);
}
BENCHMARK(BM_Dab)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

void BM_FillStroke(benchmark::State& state)
{
    static const std::vector<Stroke> strokes = MakeStrokes(30.0);
    DrawStrokes(state, strokes, 7.5f, 0x80336699u);
}
BENCHMARK(BM_FillStroke)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

void BM_WipePiece(benchmark::State& state)
{
    static const std::vector<Stroke> strokes = MakeStrokes(80.0);
    DrawStrokes(state, strokes, 20.0f, 0x40FFFFFFu);
}
BENCHMARK(BM_WipePiece)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

}  // namespace
}  // namespace kanvo

BENCHMARK_MAIN();
