// One picture's whole drawing run: the picture reduced to the 256 x 256 source
// buffer, the file's own size, and the seven-stage pipeline that draws it.
//
// Threads: DecodePicture may run on any thread; PrepareStages is the body of the
// artwork's worker thread; everything else runs on the main thread.  There is no
// lock: each stage's prepared flag hands its records over.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cancel_flag.h"
#include "core/geometry.h"
#include "core/result.h"
#include "engine/pause_timing.h"
#include "engine/source_image.h"
#include "engine/stroke_stage.h"
#include "raster/line.h"

namespace kanvo {

class CArtwork {
public:
    static constexpr int kStageCount = 7;
    // Progress covers the five drawing stages; the pause and the wipe never count.
    static constexpr int kDrawingStages = 5;

    CArtwork() = default;
    ~CArtwork();
    CArtwork(const CArtwork&) = delete;
    CArtwork& operator=(const CArtwork&) = delete;

    // Decodes the picture at `path` into the source buffer and builds the
    // pipeline.  Raises ResultError when the picture cannot be loaded; the artwork
    // is then unusable.
    void Load(bool highQuality, PauseTiming timing, const std::string& path);

    // The two halves of Load.  DecodePicture (decode, scale, convert) may run on
    // any thread before BuildStages, which is cheap and runs on the main thread.
    // A set `cancel` stops the decode early with kAborted.
    void DecodePicture(const std::string& path, const CancelFlag* cancel = nullptr);
    // Takes a buffer decoded elsewhere (on a loading thread, say) as the source.
    void SetSource(const SourceImage& image);
    // Builds the seven stages over the decoded buffer: the dab stage's depth from
    // `highQuality`, read here once; the fields `timing` points to must outlive the
    // artwork (the pause stage reads them at every step).
    void BuildStages(bool highQuality, PauseTiming timing);
    // Takes `pipeline` as the stages, in drawing order (a custom pipeline, for tools
    // and tests).
    void AdoptStages(std::vector<std::unique_ptr<CStrokeStage>> pipeline);

    // The worker's body: prepares every stage in pipeline order.  An error inside a
    // stage's preparation stops the work and is kept (see HasFailed); so does a
    // set `cancel`, checked before each stage, with kAborted.
    void PrepareStages(const CancelFlag* cancel = nullptr) noexcept;

    void DrawNextStroke(ILine& line);
    // What `maxSteps` calls of DrawNextStroke would do, stopping early where the
    // rest could draw nothing: at the stage in turn while it is not prepared, and
    // after the last stage.  Steps that draw nothing by nature (the pause's) are
    // taken many at once.  Returns the steps taken; the caller may stop between two
    // calls (after any number of steps) and go on later with the same strokes.
    std::int64_t TakeSteps(ILine& line, std::int64_t maxSteps);

    bool IsFinished() const;
    bool IsFullyPrepared() const;
    int GetStepCount() const;
    int GetStepsDone() const;
    int GetCurrentStage() const;
    Rect& GetCurrentBounds(Rect& bounds) const;
    bool CanDraw() const;

    // True once a stage's preparation failed: the worker has ended and the owner
    // should drop the artwork.  FailureCode and FailureMessage say why.
    bool HasFailed() const noexcept { return failed.load(std::memory_order_acquire); }
    HRESULT FailureCode() const noexcept { return HasFailed() ? failureCode : kOk; }
    const std::string& FailureMessage() const noexcept;

    std::int32_t SourceWidth() const noexcept { return sourceWidth; }
    std::int32_t SourceHeight() const noexcept { return sourceHeight; }
    const std::uint8_t* Pixels() const noexcept { return pixels.data(); }
    int StageCount() const noexcept { return static_cast<int>(stages.size()); }
    const CStrokeStage& Stage(int position) const { return *stages.at(static_cast<std::size_t>(position)); }

private:
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
    std::array<std::uint8_t, kSourceBytes> pixels{};
    std::vector<std::unique_ptr<CStrokeStage>> stages;
    // Written by the worker before `failed` is published with release ordering.
    HRESULT failureCode = kOk;
    std::string failureMessage;
    std::atomic<bool> failed{false};
};

}  // namespace kanvo
