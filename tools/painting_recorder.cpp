/*
 * Forwards each draw call to the scene's own line drawer first, then keeps a copy of the stroke if
 * the call succeeded and the current artwork is still in a painting stage. The list belongs to one
 * artwork at a time, and taking it leaves the artwork and its size remembered.
 */
#include "tools/painting_recorder.h"

#include <utility>

namespace kanvo {

PaintingRecorder::PaintingRecorder(CSaverScene& scene) : scene(scene) { scene.SetLineTap(this); }

// Uses the scene again, so the scene must outlive the recorder.
PaintingRecorder::~PaintingRecorder() { scene.SetLineTap(nullptr); }

HRESULT PaintingRecorder::Draw(const Vec2* points, std::uint32_t count, std::uint32_t argb)
{
    const HRESULT result = scene.Line().Draw(points, count, argb);
    const ArtworkJob* job = scene.Slots().current.get();
    if (result != kOk || job == nullptr || DrawingStage(job->Artwork()) >= CArtwork::kDrawingStages) {
        return result;
    }
    if (&job->Artwork() != artwork) {
        artwork = &job->Artwork();
        pictureWidth = artwork->SourceWidth();
        pictureHeight = artwork->SourceHeight();
        strokes.clear();
    }
    strokes.push_back(PaintedStroke{points[0], points[1], scene.Line().GetWidth(), argb});
    return result;
}

std::vector<PaintedStroke> PaintingRecorder::TakeStrokes()
{
    // A moved-from vector has unspecified contents, hence the explicit clear.
    std::vector<PaintedStroke> taken = std::move(strokes);
    strokes.clear();
    return taken;
}

int DrawingStage(const CArtwork& artwork)
{
    for (int stage = artwork.StageCount() - 1; stage > 0; --stage) {
        if (artwork.Stage(stage).GetStepsDone() > 0) return stage;
    }
    return 0;
}

}  // namespace kanvo
