// Records the strokes a scene draws of each picture's painting (the stages before
// the pause: contours, fills, dabs), as its line drawer receives them, jitter and
// all: a line drawer put between the artwork and the scene's own, passing every
// call on.  The wipe's strokes are not recorded.
#pragma once

#include <vector>

#include "raster/line.h"
#include "scene/saver_scene.h"
#include "tools/svg_painting.h"

namespace kanvo {

class PaintingRecorder : public ILine {
public:
    // Puts itself between `scene`'s artworks and its line drawer, until destroyed.
    explicit PaintingRecorder(CSaverScene& scene);
    ~PaintingRecorder() override;
    PaintingRecorder(const PaintingRecorder&) = delete;
    PaintingRecorder& operator=(const PaintingRecorder&) = delete;

    HRESULT Begin() override { return scene.Line().Begin(); }
    HRESULT End() override { return scene.Line().End(); }
    float GetWidth() const override { return scene.Line().GetWidth(); }
    HRESULT SetWidth(float width) override { return scene.Line().SetWidth(width); }
    HRESULT Draw(const Vec2* points, std::uint32_t count, std::uint32_t argb) override;

    // The painting strokes of the current picture so far (a stroke of another
    // artwork starts the list afresh).
    const std::vector<PaintedStroke>& Strokes() const noexcept { return strokes; }
    // Hands them over and starts an empty list.
    std::vector<PaintedStroke> TakeStrokes();
    // The size of the file whose picture the strokes paint (0 before a stroke).
    int PictureWidth() const noexcept { return pictureWidth; }
    int PictureHeight() const noexcept { return pictureHeight; }

private:
    CSaverScene& scene;
    const CArtwork* artwork = nullptr;
    int pictureWidth = 0;
    int pictureHeight = 0;
    std::vector<PaintedStroke> strokes;
};

// The stage whose step is drawing on `artwork` (from 0): the last stage that has
// taken a step.  During a stage's last stroke its artwork already reports the next
// stage as current, so the stage is found by the steps taken instead.
int DrawingStage(const CArtwork& artwork);

}  // namespace kanvo
