/*
 * Decodes each picture and prepares its stages on a worker thread, and ends those threads when a
 * run closes. A constructor builds the stages and starts Work, which reports through `state`; the
 * failure queries load `state` first to learn whether the job or its artwork holds the error.
 * Stopping is cooperative: cancel flags are raised, then `ended` is polled up to a deadline. The
 * slots are function-local statics built after the block cache, so they are destroyed before it.
 */
#include "scene/artwork_slots.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "core/record_blocks.h"
#include "os/thread_priority.h"

namespace kanvo {

ArtworkJob::ArtworkJob(std::string path, bool highQuality, PauseTiming timing, bool normalPriority)
    : path(std::move(path)), artwork(std::make_unique<CArtwork>())
{
    artwork->BuildStages(highQuality, timing);
    Start(normalPriority);
}

ArtworkJob::ArtworkJob(const SourceImage& image, std::string label, bool highQuality, PauseTiming timing,
                       bool normalPriority)
    : path(std::move(label)), artwork(std::make_unique<CArtwork>())
{
    artwork->SetSource(image);
    artwork->BuildStages(highQuality, timing);
    // Set before the thread starts, so that Work skips DecodePicture and never opens the label as
    // a file.
    state.store(kDecoded, std::memory_order_release);
    Start(normalPriority);
}

void ArtworkJob::Start(bool normalPriority)
{
    try {
        // If no thread can be started the constructor fails and ~ArtworkJob does not run; `worker`
        // is then empty, so the members are destroyed without a join.
        worker = std::thread([this, normalPriority] { Work(normalPriority); });
    } catch (const std::system_error& error) {
        throw ResultError(kOutOfMemory, "cannot start a worker thread for '" + this->path + "': " + error.what());
    }
}

ArtworkJob::~ArtworkJob() { WaitForWorker(); }

void ArtworkJob::WaitForWorker()
{
    if (worker.joinable()) {
        worker.join();
    }
}

void ArtworkJob::Abandon() noexcept
{
    if (worker.joinable()) {
        worker.detach();
    }
}

void ArtworkJob::Work(bool normalPriority) noexcept
{
    // Declared first, so its destructor runs last on every way out of Work: once `ended` reads
    // true, Work no longer touches the job.
    struct MarkEnded {
        std::atomic<bool>& ended;
        ~MarkEnded() { ended.store(true, std::memory_order_release); }
    } markEnded{ended};
    if (!normalPriority) {
        LowerThisThreadsPriority();
    }
    HRESULT code = kOk;
    std::string message;
    try {
        if (state.load(std::memory_order_acquire) != kDecoded) {
            artwork->DecodePicture(path, &cancel);
            state.store(kDecoded, std::memory_order_release);
        }
        artwork->PrepareStages(&cancel);  // keeps its own failure
        return;
    } catch (const ResultError& error) {
        code = error.code();
        message = error.what();
    } catch (const std::bad_alloc&) {
        code = kOutOfMemory;
        message = "'" + path + "': out of memory while decoding";
    } catch (const std::exception& error) {
        code = kFail;
        message = "'" + path + "': " + error.what();
    }
    decodeCode = code;
    decodeMessage = std::move(message);
    state.store(kDecodeFailed, std::memory_order_release);
}

bool ArtworkJob::HasFailed() const noexcept
{
    const int s = state.load(std::memory_order_acquire);
    // After a good decode `state` stays kDecoded even if the preparation fails, so that failure is
    // asked of the artwork.
    return s == kDecodeFailed || (s == kDecoded && artwork->HasFailed());
}

HRESULT ArtworkJob::FailureCode() const noexcept
{
    const int s = state.load(std::memory_order_acquire);
    if (s == kDecodeFailed) return decodeCode;
    if (s == kDecoded) return artwork->FailureCode();
    return kOk;
}

std::string ArtworkJob::FailureMessage() const
{
    const int s = state.load(std::memory_order_acquire);
    if (s == kDecodeFailed) return decodeMessage;
    if (s == kDecoded && artwork->HasFailed()) return "'" + path + "': " + artwork->FailureMessage();
    return std::string();
}

ArtworkSlots::~ArtworkSlots()
{
    // Nothing is cancelled here: each reset joins in ~ArtworkJob, so an unfinished worker first
    // runs to its end.
    next.reset();
    current.reset();
}

bool ArtworkSlots::StopWorkers(int limitMilliseconds)
{
    for (ArtworkJob* job : {next.get(), current.get()}) {
        if (job != nullptr) job->Cancel();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
    const auto ended = [this] {
        return (!next || next->WorkerEnded()) && (!current || current->WorkerEnded());
    };
    // std::thread has no timed join, hence the polling; with a limit of 0 the loop is skipped and
    // `ended` decides at once.
    while (!ended() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ended()) {
        // The worker is stuck in a call that does not look at the flag (a read that
        // blocks, say): leave it and its artwork to the process's end, kept where
        // nothing destroys them under the worker.
        static auto* const abandoned = new std::vector<std::unique_ptr<ArtworkJob>>();
        // Moving the unique_ptr leaves the job at its address, so the detached worker's `this`
        // stays valid. A job whose worker has ended stays in its slot and is joined by the reset
        // below.
        for (std::unique_ptr<ArtworkJob>* slot : {&next, &current}) {
            if (*slot && !(*slot)->WorkerEnded()) {
                (*slot)->Abandon();
                abandoned->push_back(std::move(*slot));
            }
        }
        next.reset();
        current.reset();
        return false;
    }
    next.reset();
    current.reset();
    return true;
}

namespace {

std::deque<ArtworkSlots>& FurtherSlots()
{
    (void)CachedRecordBytes();
    // A deque keeps references to earlier elements valid when emplace_back adds one, and never
    // needs to move an ArtworkSlots, which cannot be moved.
    static std::deque<ArtworkSlots> slots;
    return slots;
}

}  // namespace

ArtworkSlots& MoreProcessArtworkSlots()
{
    (void)ProcessArtworkSlots();  // made first, destroyed last
    return FurtherSlots().emplace_back();
}

bool StopAllProcessWorkers(int limitMilliseconds)
{
    // Every worker is asked first, so that they all stop at the same time.
    const auto askAll = [](ArtworkSlots& s) {
        for (ArtworkJob* job : {s.next.get(), s.current.get()}) {
            if (job != nullptr) job->Cancel();
        }
    };
    askAll(ProcessArtworkSlots());
    for (ArtworkSlots& s : FurtherSlots()) askAll(s);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
    const auto left = [&] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // With a limit of 500 ms, slots that take 300 leave 200 for the next; past the deadline
        // this gives 0, not a negative wait.
        return static_cast<int>(std::max<std::int64_t>(0, ms.count()));
    };
    bool all = ProcessArtworkSlots().StopWorkers(left());
    // StopWorkers stands left of && so that it still runs, and empties these slots, after an
    // earlier one returned false.
    for (ArtworkSlots& s : FurtherSlots()) all = s.StopWorkers(left()) && all;
    return all;
}

ArtworkSlots& ProcessArtworkSlots()
{
    // The artworks give their record storage back to the process's block cache when
    // they die; made first, the cache is destroyed after the slots at exit.
    (void)CachedRecordBytes();
    static ArtworkSlots slots;
    return slots;
}

}  // namespace kanvo
