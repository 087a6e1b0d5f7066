#include "engine/wipe_stage.h"

#include <cmath>
#include <numbers>

namespace kanvo {

namespace {

constexpr double kPi = std::numbers::pi;

std::int32_t Trunc(double v) { return static_cast<std::int32_t>(v); }

}  // namespace

template <typename MoveRule> void CWipeStage::AddSweep(Point a, Point b, int count, MoveRule move, Random& random)
{
    for (int i = 0; i < count; ++i) {
        const std::int32_t dx = b.x - a.x, dy = b.y - a.y;
        // The line from A to B in five pieces; integer division truncates toward
        // zero, also for negative differences.
        for (int j = 0; j < 5; ++j) {
            pieces.Append(
                WipeStroke{a.x + (j * dx) / 5, a.y + (j * dy) / 5, a.x + ((j + 1) * dx) / 5, a.y + ((j + 1) * dy) / 5});
        }
        move(i % 2 == 0 ? a : b, random);
    }
}

void CWipeStage::Build(const std::uint8_t*, PreparationScratch&)
{
    Random& random = ThreadRandom();
    pieces.Reserve(800);

    // 1: a chord of the circle of radius 200 around the centre, moved back against
    // a random direction t.
    const double t = (random.Next() % 1000) * 0.006283185307179587;
    const Point a1{Trunc(std::cos(t - kPi / 4) * 200 + 128), Trunc(std::sin(t - kPi / 4) * 200 + 128)};
    const Point b1{Trunc(std::cos(t + kPi / 4) * 200 + 128), Trunc(std::sin(t + kPi / 4) * 200 + 128)};
    AddSweep(
        a1, b1, 20,
        [t](Point& p, Random& r) {
            const int length = r.Next() % 20 + 20;
            const int shift = r.Next() % 50;
            p.x = Trunc(p.x - (shift + std::cos(t) * length - 25));
            const int length2 = r.Next() % 20 + 20;
            const int shift2 = r.Next() % 50;
            p.y = Trunc(p.y - (shift2 + std::sin(t) * length2 - 25));
        },
        random);

    // 2: a diagonal through the top-left corner, moved to the right.
    AddSweep(
        Point{0, 0}, Point{Trunc(std::cos(3 * kPi / 4) * 400), Trunc(std::sin(3 * kPi / 4) * 400)}, 20,
        [](Point& p, Random& r) {
            p.x += r.Next() % 20 + 20;
            p.y += r.Next() % 50 - 25;
        },
        random);

    const auto downwards = [](Point& p, Random& r) {
        p.y += r.Next() % 20 + 20;
        p.x += r.Next() % 50 - 25;
    };
    // 3: a line sloping down at 22.5 degrees from the top edge, moved downwards.
    AddSweep(Point{-20, -100}, Point{Trunc(std::cos(kPi / 8) * 400 - 20), Trunc(std::sin(kPi / 8) * 400 - 100)}, 20,
             downwards, random);
    // 4: a long horizontal line from 250 pixels above the canvas to far below it.
    AddSweep(Point{-250, -250}, Point{Trunc(std::cos(0.0) * 1000 - 250), Trunc(std::sin(0.0) * 1000 - 250)}, 100,
             downwards, random);

    preparedFlag.Publish();
}

bool CWipeStage::IsFinished() const { return IsPrepared() && stepsDone >= kRepeat * pieces.Count(); }

int CWipeStage::GetStepCount() const
{
    // Read only once prepared: the artwork's progress never includes this stage.
    return IsPrepared() ? kRepeat * pieces.Count() : 0;
}

void CWipeStage::DrawStep(ILine& line)
{
    const int step = TakeDrawStep(*this, stepsDone);
    if (step < 0) {
        return;
    }
    const WipeStroke& piece = pieces[step / kRepeat];
    DrawJitteredStroke(line, kWidth, piece.x0, piece.y0, piece.x1, piece.y1, kColor);
}

}  // namespace kanvo
