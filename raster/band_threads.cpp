/*
 * Runs one job as numbered bands, band 0 on the caller and the rest on waiting helper threads. Run
 * publishes the job under `mutex`, raises `round`, then waits until the helpers have counted
 * `busy` down to zero. It holds `turn` throughout, so a band must not itself ask for several
 * bands.
 */
#include "raster/band_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace kanvo {

namespace {

// hardware_concurrency may return 0 when unknown; the clamp makes that 1.
std::atomic<int> bandLimit{
    std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, BandThreads::kMaxBands)};

}  // namespace

BandThreads& BandThreads::Shared()
{
    // Never destroyed: its threads wait for work until the process ends.
    static BandThreads* const shared = new BandThreads;
    return *shared;
}

void BandThreads::SetLimit(int bands) noexcept { bandLimit.store(std::clamp(bands, 1, kMaxBands)); }

int BandThreads::Limit() noexcept { return bandLimit.load(); }

void BandThreads::StartHelpers()
{
    started = true;
    // A thread that cannot be started leaves its bands to the others.
    for (int i = 1; i < kMaxBands; ++i) {
        try {
            helpers.emplace_back([this, i] { Help(i); });
        } catch (const std::exception&) {  // no thread, or no memory for it
            break;
        }
    }
}

void BandThreads::Run(int count, Band band, void* context)
{
    count = std::min(count, Limit());
    if (count <= 1) {
        band(context, 0, 1);
        return;
    }
    std::lock_guard<std::mutex> myTurn(turn);
    if (!started) StartHelpers();
    // With two helpers started, a request for 4 becomes 3, so `busy` never counts a band nobody
    // runs.
    count = std::min(count, static_cast<int>(helpers.size()) + 1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        job = band;
        jobContext = context;
        jobCount = count;
        busy = count - 1;
        ++round;
    }
    if (count > 1) wake.notify_all();
    band(context, 0, count);
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this] { return busy == 0; });
    job = nullptr;
}

void BandThreads::Help(int band)
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // Comparing rounds absorbs spurious wakeups and keeps a helper from running its band
        // twice.
        wake.wait(lock, [&] { return round != seen; });
        seen = round;
        // A helper without a band may wake late, after Run has cleared `job`.
        if (job == nullptr || band >= jobCount) continue;
        const Band mine = job;
        void* const context = jobContext;
        const int count = jobCount;
        // Unlocked so that bands overlap.
        lock.unlock();
        mine(context, band, count);
        lock.lock();
        if (--busy == 0) finished.notify_one();
    }
}

}  // namespace kanvo
