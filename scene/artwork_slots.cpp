#include "scene/artwork_slots.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include "core/record_blocks.h"

namespace kanvo {

namespace {

// A worker below normal priority: a nice value this much above the process's.
constexpr int kBelowNormalNice = 5;

void LowerThisThreadsPriority() noexcept
{
    // On Linux a thread's nice value is its own; failing to change it only costs
    // the main thread some frame time, so the result is not acted on.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0) {
        (void)::setpriority(PRIO_PROCESS, tid, current + kBelowNormalNice);
    }
}

}  // namespace

ArtworkJob::ArtworkJob(std::string path, bool highQuality, PauseTiming timing, bool normalPriority)
    : path(std::move(path)), artwork(std::make_unique<CArtwork>())
{
    artwork->BuildStages(highQuality, timing);
    try {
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

void ArtworkJob::Work(bool normalPriority) noexcept
{
    if (!normalPriority) {
        LowerThisThreadsPriority();
    }
    HRESULT code = kOk;
    std::string message;
    try {
        artwork->DecodePicture(path);
        state.store(kDecoded, std::memory_order_release);
        artwork->PrepareStages();  // keeps its own failure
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
    next.reset();
    current.reset();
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
