// A few threads, shared by the whole process, that take bands of one large piece
// of work beside the calling thread: the rows of a frame that pixman scales, the
// rows of the canvas a batch of wide strokes covers.  Each band writes only its
// own pixels, so the result is the same however many bands there are.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kanvo {

class BandThreads {
public:
    static constexpr int kMaxBands = 4;

    // The process's threads (kMaxBands - 1 at most), started at the first call
    // that asks for more than one band; never stopped (a process that forks or
    // exits needs no join).
    static BandThreads& Shared();

    // The most bands any work is split into: 1 runs everything on the calling
    // thread.  By default the processor's threads, at most kMaxBands.
    static void SetLimit(int bands) noexcept;
    static int Limit() noexcept;

    // Splits work into at most `count` bands (also at most the limit and the
    // threads there are; at least 1) and runs band(context, i, bands) for every i
    // below the `bands` chosen: band 0 on the calling thread, the others on the
    // helpers; returns when all are done.  Callers on several threads take turns;
    // a round allocates nothing.
    using Band = void (*)(void* context, int band, int bands);
    void Run(int count, Band band, void* context);

    BandThreads(const BandThreads&) = delete;
    BandThreads& operator=(const BandThreads&) = delete;

private:
    BandThreads() = default;
    void StartHelpers();
    void Help(int band);

    std::mutex turn;  // one Run at a time
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::vector<std::thread> helpers;
    bool started = false;
    Band job = nullptr;
    void* jobContext = nullptr;
    int jobCount = 0;
    std::uint64_t round = 0;
    int busy = 0;
};

}  // namespace kanvo
