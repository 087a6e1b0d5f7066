// The artwork draws its stages strictly in pipeline order: a stage that is not
// prepared yet holds back every stage behind it, prepared or not.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/artwork.h"
#include "tests/support/recording_line.h"

namespace kanvo {
namespace {

// A stage whose state the test sets: prepared or not, and steps left; it counts
// the steps it is asked to draw.
class ControlledStage : public CStrokeStage {
public:
    ControlledStage(bool prepared, int steps) : prepared(prepared), steps(steps) {}
    bool IsPrepared() const override { return prepared; }
    void DrawStep(ILine& line) override
    {
        ++drawn;
        DrawSegment(line, {0, 0}, {1, 1}, 0xFF000000u);
    }
    bool IsFinished() const override { return prepared && drawn >= steps; }
    int GetStepCount() const override { return steps; }
    int GetStepsDone() const override { return drawn; }

    bool prepared;
    int steps;
    int drawn = 0;

private:
    void Build(const std::uint8_t*, PreparationScratch&) override { prepared = true; }
};

TEST(ArtworkDrawOrderTest, APreparedStageBehindAnUnpreparedOneIsNotDrawn)
{
    struct Case {
        const char* name;
        std::vector<std::pair<bool, int>> stages;  // prepared, steps
        std::vector<int> expectedDrawn;            // after five draws
    };
    const Case cases[] = {
        {"unprepared first", {{false, 3}, {true, 3}}, {0, 0}},
        {"finished, then unprepared, then prepared", {{true, 0}, {false, 3}, {true, 3}}, {0, 0, 0}},
        {"a stage with no steps is passed", {{true, 0}, {true, 3}, {false, 3}, {true, 3}}, {0, 3, 0, 0}},
        {"all prepared", {{true, 2}, {true, 2}, {true, 2}}, {2, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<CStrokeStage>> pipeline;
        std::vector<ControlledStage*> stages;
        for (const auto& [prepared, steps] : c.stages) {
            auto stage = std::make_unique<ControlledStage>(prepared, steps);
            stages.push_back(stage.get());
            pipeline.push_back(std::move(stage));
        }
        CArtwork artwork;
        artwork.AdoptStages(std::move(pipeline));
        test::RecordingLine line;
        for (int i = 0; i < 5; ++i) {
            artwork.DrawNextStroke(line);
        }
        for (std::size_t i = 0; i < stages.size(); ++i) {
            EXPECT_EQ(stages[i]->drawn, c.expectedDrawn[i]) << "stage " << i;
        }
    }
}

}  // namespace
}  // namespace kanvo
