// The drawing-stage contract.  A stage is prepared once on its artwork's worker
// thread from the source buffer, then drawn on the main thread one step at a time;
// a step draws at most one stroke through the line drawer.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/geometry.h"
#include "core/result.h"
#include "raster/line.h"

namespace kanvo {

struct PreparationScratch;

class CStrokeStage {
public:
    virtual ~CStrokeStage() = default;

    // Builds the stage's records from the 256 x 256 source buffer, with `scratch`
    // as working memory (the worker's, shared by the stages it prepares); runs
    // once, on the worker thread, and publishes the prepared flag as its last
    // action.
    void Prepare(const std::uint8_t* source, PreparationScratch& scratch) { Build(source, scratch); }
    // The same with working memory of its own, which reuses nothing.
    void Prepare(const std::uint8_t* source);
    virtual bool IsPrepared() const = 0;
    // One step of drawing; a finished stage ignores the call.
    virtual void DrawStep(ILine& line) = 0;
    // Up to `maxSteps` (at least 1) steps that draw nothing, taken at once, and
    // how many were taken: 0 for a stage whose steps may draw (the caller then
    // takes them one by one with DrawStep).  The pause overrides it.
    virtual std::int64_t SkipIdleSteps(std::int64_t) { return 0; }
    virtual bool IsFinished() const = 0;
    // Safe to call at any time, also while Prepare runs on the worker.
    virtual int GetStepCount() const = 0;
    virtual int GetStepsDone() const = 0;
    // The canvas rectangle being worked on; the whole canvas by default.
    virtual Rect& GetBounds(Rect& bounds) const;

private:
    // The stage's part of Prepare.
    virtual void Build(const std::uint8_t* source, PreparationScratch& scratch) = 0;
};

// The bookkeeping of one drawing step of a stage that draws records: the step's
// number (stepsDone before it advances), or -1 once the stage has finished.  A
// step before preparation still counts, but no record may be read then, so it
// raises ArrayError(kInvalidArg).
inline int TakeDrawStep(const CStrokeStage& stage, std::int32_t& stepsDone)
{
    if (stage.IsFinished()) {
        return -1;
    }
    const int step = stepsDone;
    ++stepsDone;
    if (!stage.IsPrepared()) {
        throw ArrayError(kInvalidArg);  // no record can be read before preparation
    }
    return step;
}

// The flag through which a preparation hands its records to the main thread:
// written once with release ordering after every record, read with acquire.
class PreparedFlag {
public:
    void Publish() noexcept { value_.store(true, std::memory_order_release); }
    bool IsSet() const noexcept { return value_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> value_{false};
};

// Sets the line drawer's width to `width`, ending and beginning its batch only
// when the width really changes (exact comparison).  A failed SetWidth raises
// its result code.
void ApplyLineWidth(ILine& line, float width);

// Draws the segment p0-p1 as a two-point strip; a failure raises its result code.
void DrawSegment(ILine& line, Vec2 p0, Vec2 p1, std::uint32_t argb);

// Draws the record segment (x0, y0)-(x1, y1) at `width`: the width step first,
// then each coordinate moved by a jitter draw (-1 or 0) of the calling thread's
// generator, in the order x0, y0, x1, y1.
void DrawJitteredStroke(ILine& line, float width, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                        std::uint32_t argb);

// Draws the record segment at `width` from (x0 + 0.5, y0) to (x1 + 0.5, y1): only x
// receives the half-pixel shift.
void DrawShiftedStroke(ILine& line, float width, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                       std::uint32_t argb);

// The width of a record of the given size: size x 1.5 in double precision,
// handed over in single precision.
inline float StrokeWidth(std::int32_t size) { return static_cast<float>(static_cast<double>(size) * 1.5); }

}  // namespace kanvo
