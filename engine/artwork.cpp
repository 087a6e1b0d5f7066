/*
 * Runs the pipeline that turns one decoded picture into strokes. The picture is copied into the
 * source buffer, the stages are built, a worker prepares them in order from that buffer, and the
 * main thread draws from the first stage that is not finished. Drawing and the queries walk the
 * stages from the front and test the prepared flag, so they can run while later stages are still
 * being prepared. A failed preparation is published through one atomic flag.
 */
#include "engine/artwork.h"

#include <exception>
#include <new>
#include <utility>

#include "engine/contour_stage.h"
#include "engine/dab_stage.h"
#include "engine/pause_stage.h"
#include "engine/preparation_scratch.h"
#include "engine/region_fill_stage.h"
#include "engine/wipe_stage.h"

namespace kanvo {

CArtwork::~CArtwork()
{
    // std::vector promises no order for destroying its elements, hence the explicit loop.
    for (auto& stage : stages) {
        stage.reset();  // in pipeline order
    }
}

void CArtwork::Load(bool highQuality, PauseTiming timing, const std::string& path)
{
    DecodePicture(path);
    BuildStages(highQuality, timing);
}

void CArtwork::DecodePicture(const std::string& path, const CancelFlag* cancel)
{
    // On the heap, as the picture buffer alone takes 256 KiB. The members change only after the
    // decode has returned, so a decode that throws leaves them as they were.
    auto image = std::make_unique<SourceImage>();
    DecodeSourceImage(path, *image, cancel);
    SetSource(*image);
}

void CArtwork::SetSource(const SourceImage& image)
{
    sourceWidth = image.sourceWidth;
    sourceHeight = image.sourceHeight;
    pixels = image.pixels;
}

void CArtwork::BuildStages(bool highQuality, PauseTiming timing)
{
    // Built aside, so a stage constructor that throws leaves the present stages in place. The five
    // drawing stages must come first: the step counts go by position.
    std::vector<std::unique_ptr<CStrokeStage>> pipeline;
    pipeline.reserve(kStageCount);
    // Each stage is constructed and appended before the next one is constructed.
    pipeline.push_back(std::make_unique<CContourStage>(2));
    pipeline.push_back(std::make_unique<CContourStage>(3));
    pipeline.push_back(std::make_unique<CRegionFillStage>(3, true));
    pipeline.push_back(std::make_unique<CRegionFillStage>(6, false));
    pipeline.push_back(std::make_unique<CDabStage>(highQuality ? 9 : 6));
    pipeline.push_back(std::make_unique<CPauseStage>(timing));
    pipeline.push_back(std::make_unique<CWipeStage>());
    AdoptStages(std::move(pipeline));
}

void CArtwork::AdoptStages(std::vector<std::unique_ptr<CStrokeStage>> pipeline)
{
    for (auto& stage : stages) {
        stage.reset();
    }
    stages = std::move(pipeline);
}

void CArtwork::PrepareStages(const CancelFlag* cancel) noexcept
{
    HRESULT code = kOk;
    std::string message;
    try {
        // One scratch for all the stages: they share its memory, and each
        // subdivision carries on from the one before.
        PreparationScratch scratch;
        // The worker reads the stage list and the pixels without a lock, so neither may be
        // replaced while this loop runs.
        for (auto& stage : stages) {
            if (Cancelled(cancel)) {
                // Caught below like any error, so a stopped run also reports HasFailed, with
                // kAborted as its code.
                throw ResultError(kAborted, "the preparation was stopped");
            }
            stage->Prepare(pixels.data(), scratch);
        }
        return;
    } catch (const ArrayError& error) {
        code = error.code();
        message = error.what();
    } catch (const ResultError& error) {
        code = error.code();
        message = error.what();
    } catch (const std::bad_alloc&) {
        code = kOutOfMemory;
        message = "out of memory";
    } catch (const std::exception& error) {
        code = kFail;
        message = error.what();
    }
    try {
        failureMessage = "preparing the artwork failed: " + message;
    } catch (...) {
        // Without memory for the text the code alone tells the owner.
    }
    // Code and message must be written before the release store; a reader that sees the flag
    // through HasFailed then sees both complete.
    failureCode = code;
    failed.store(true, std::memory_order_release);
}

const std::string& CArtwork::FailureMessage() const noexcept
{
    // Returned until the flag is set, so that no reader touches failureMessage while the worker
    // may be writing it.
    static const std::string none;
    return HasFailed() ? failureMessage : none;
}

void CArtwork::DrawNextStroke(ILine& line)
{
    for (auto& stage : stages) {
        // Ends the walk even if later stages exist, which keeps the drawing order.
        if (!stage->IsPrepared()) {
            return;  // drawing waits for the worker
        }
        if (!stage->IsFinished()) {
            stage->DrawStep(line);
            return;
        }
    }
}

std::int64_t CArtwork::TakeSteps(ILine& line, std::int64_t maxSteps)
{
    if (maxSteps <= 0) {
        return 0;
    }
    for (auto& stage : stages) {
        if (!stage->IsPrepared()) {
            return 0;  // every further step would wait for the worker too
        }
        if (!stage->IsFinished()) {
            // If a stage skips 40 of 100 steps, 40 is returned at once and nothing is drawn; the
            // caller asks again for the other 60. When it skips none, exactly one step is drawn.
            const std::int64_t skipped = stage->SkipIdleSteps(maxSteps);
            if (skipped > 0) {
                return skipped;
            }
            stage->DrawStep(line);
            return 1;
        }
    }
    return 0;  // finished: the steps after the end draw nothing
}

bool CArtwork::IsFinished() const
{
    for (const auto& stage : stages) {
        if (!stage->IsPrepared() || !stage->IsFinished()) {
            return false;
        }
    }
    // An artwork without stages also counts as finished.
    return true;
}

bool CArtwork::IsFullyPrepared() const
{
    for (const auto& stage : stages) {
        if (!stage->IsPrepared()) {
            return false;
        }
    }
    return true;
}

int CArtwork::GetStepCount() const
{
    int total = 0;
    // The second bound covers custom pipelines with fewer than five stages.
    for (int i = 0; i < kDrawingStages && i < StageCount(); ++i) {
        total += stages[static_cast<std::size_t>(i)]->GetStepCount();
    }
    // Never 0, so that a progress ratio can divide by it.
    return total == 0 ? 1 : total;
}

int CArtwork::GetStepsDone() const
{
    int done = 0;
    for (int i = 0; i < kDrawingStages && i < StageCount(); ++i) {
        done += stages[static_cast<std::size_t>(i)]->GetStepsDone();
    }
    return done;
}

int CArtwork::GetCurrentStage() const
{
    for (int i = 0; i < StageCount(); ++i) {
        const CStrokeStage& stage = *stages[static_cast<std::size_t>(i)];
        if (!stage.IsPrepared() || !stage.IsFinished()) {
            return i;
        }
    }
    return StageCount();
}

Rect& CArtwork::GetCurrentBounds(Rect& bounds) const
{
    // Stays the answer while the current stage is unprepared and after the last one has finished.
    bounds = kWholeCanvas;
    for (const auto& stage : stages) {
        if (!stage->IsFinished()) {
            if (stage->IsPrepared()) {
                stage->GetBounds(bounds);
            }
            return bounds;
        }
    }
    return bounds;
}

bool CArtwork::CanDraw() const
{
    // Agrees with DrawNextStroke because the worker prepares in pipeline order: a prepared stage
    // has no unprepared one before it.
    for (const auto& stage : stages) {
        if (stage->IsPrepared() && !stage->IsFinished()) {
            return true;
        }
    }
    return false;
}

}  // namespace kanvo
