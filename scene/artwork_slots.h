// The artworks of the saver and their worker threads: one job per picture, and the
// two slots (the current and the next artwork) that live once per process.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "core/cancel_flag.h"
#include "core/result.h"
#include "engine/artwork.h"
#include "engine/pause_timing.h"
#include "engine/source_image.h"

namespace kanvo {

// One picture's artwork with its worker thread.  The stages are built on the
// creating (main) thread; the worker decodes the picture and then prepares the
// stages.  The decoded pixels and size are published by one flag (release on the
// worker, acquire here); the stages' prepared flags hand over the rest.  The job's
// destructor waits for the worker, so an artwork never dies under its worker.
class ArtworkJob {
public:
    // Builds the stages (reading `highQuality` here, once) and starts the worker,
    // below normal priority unless `normalPriority`.  Raises ResultError when the
    // thread cannot be started.
    ArtworkJob(std::string path, bool highQuality, PauseTiming timing, bool normalPriority);
    // A job over a buffer decoded already (a picture drawn in memory): it is
    // decoded from the start and its worker only prepares the stages.  `label`
    // stands for the path in messages.
    ArtworkJob(const SourceImage& image, std::string label, bool highQuality, PauseTiming timing, bool normalPriority);
    ~ArtworkJob();
    ArtworkJob(const ArtworkJob&) = delete;
    ArtworkJob& operator=(const ArtworkJob&) = delete;

    const std::string& Path() const noexcept { return path; }
    // The picture is decoded: the artwork's source size and pixels may be read.
    bool IsDecoded() const noexcept { return state.load(std::memory_order_acquire) == kDecoded; }
    // Decoding or a stage's preparation failed; the worker has ended or is ending.
    bool HasFailed() const noexcept;
    HRESULT FailureCode() const noexcept;
    // What failed and why (names the file).
    std::string FailureMessage() const;
    // Blocks until the worker has ended: the artwork is then fully prepared, or
    // the job has failed.
    void WaitForWorker();
    // Asks the worker to stop: the decode or the preparation in flight gives up
    // soon after, and the job fails with kAborted.
    void Cancel() noexcept { cancel.Cancel(); }
    // The worker has ended (or never ran).
    bool WorkerEnded() const noexcept { return ended.load(std::memory_order_acquire); }
    // Lets the worker run on its own: the job and its artwork are then left to
    // the ending process (see ArtworkSlots::StopWorkers).
    void Abandon() noexcept;

    CArtwork& Artwork() noexcept { return *artwork; }
    const CArtwork& Artwork() const noexcept { return *artwork; }

    // Set by the scene once the picture has been seen through to the end of its
    // preparation, so that it is counted once.
    bool countedAsLoaded = false;
    // The job paints one of the built-in sample pictures, not a file.
    bool sample = false;

private:
    static constexpr int kDecoding = 0;
    static constexpr int kDecoded = 1;
    static constexpr int kDecodeFailed = 2;

    void Start(bool normalPriority);
    void Work(bool normalPriority) noexcept;

    std::string path;
    std::unique_ptr<CArtwork> artwork;
    // Written by the worker before `state` becomes kDecodeFailed.
    HRESULT decodeCode = kOk;
    std::string decodeMessage;
    std::atomic<int> state{kDecoding};
    CancelFlag cancel;
    std::atomic<bool> ended{false};
    std::thread worker;
};

// The current and the next artwork.  The pause stage of each artwork reads `speed`
// and `duration`, which the scene copies from its settings at every update: the
// slots outlive any scene, so the artworks must not point into one.
struct ArtworkSlots {
    ArtworkSlots() = default;
    // Waits for the workers still running, the next artwork's first.
    ~ArtworkSlots();

    // At the end of a run: asks every worker to stop and waits for them at most
    // `limitMilliseconds`.  True when they all ended (the slots are then empty);
    // false when one still runs, whose job is left with its worker to the ending
    // process, which must then end without running destructors (std::_Exit).
    bool StopWorkers(int limitMilliseconds);
    ArtworkSlots(const ArtworkSlots&) = delete;
    ArtworkSlots& operator=(const ArtworkSlots&) = delete;

    PauseTiming Timing() noexcept { return PauseTiming{&speed, &duration}; }

    std::unique_ptr<ArtworkJob> current;
    std::unique_ptr<ArtworkJob> next;
    std::int32_t speed = 50;
    std::int32_t duration = 5;
};

// The process's slots; emptied at process exit, after waiting for the workers.
ArtworkSlots& ProcessArtworkSlots();
// Slots of their own for a further scene of the process (one a monitor beside the
// primary), kept to the process's end like the first.
ArtworkSlots& MoreProcessArtworkSlots();
// StopWorkers on every one of the process's slots, within one limit.
bool StopAllProcessWorkers(int limitMilliseconds);

}  // namespace kanvo
