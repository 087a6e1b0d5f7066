/*
 * Copies frames into reusable buffers and hands them to worker threads, one group compressing PNG
 * files and one thread feeding the video. Submit takes an idle buffer or makes a new one, fills it
 * and puts its pointer in one or both queues; the workers write from it and call Done, which
 * returns it to the idle list after its last write. One mutex guards the queues, the idle list,
 * the closing flag and the error. After the first failure Submit refuses frames, while the workers
 * still empty their queues without writing.
 */
#include "tools/frame_sink.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "picture/png_image.h"

namespace kanvo {

FrameSink::FrameSink(int width_, int height_, int pngThreads, VideoWriter video_, std::size_t maxBytes)
    : width(width_), height(height_), video(std::move(video_))
{
    pngThreads = std::max(1, pngThreads);
    // Room for each PNG thread's frame, the video's and the one being handed in,
    // as far as the bytes allow.
    const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u;
    const std::size_t wanted = static_cast<std::size_t>(pngThreads) + (video ? 2u : 1u);
    // At 1280 x 720 a frame takes 3686400 bytes, so 256 MiB would hold 72; four PNG threads and a
    // video want only 6, and 6 it is. A frame larger than maxBytes divides to 0 and is raised to
    // 1.
    capacity = std::clamp<std::size_t>(maxBytes / std::max<std::size_t>(frameBytes, 1), 1, wanted);
    for (int i = 0; i < pngThreads; ++i) threads.emplace_back([this] { WritePngs(); });
    if (video) threads.emplace_back([this] { WriteVideo(); });
}

FrameSink::~FrameSink() { Finish(); }

bool FrameSink::Submit(const std::uint32_t* texels, int pitch, const std::string& pngPath, bool toVideo)
{
    toVideo = toVideo && video;
    if (pngPath.empty() && !toVideo) {
        // Nothing to write, yet an earlier failure is still reported.
        return Error().empty();
    }
    Frame* frame = nullptr;
    {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return !error.empty() || closing || !idle.empty() || frames.size() < capacity; });
        if (!error.empty() || closing) {
            return false;
        }
        if (!idle.empty()) {
            frame = idle.back();
            idle.pop_back();
        } else {
            frames.push_back(std::make_unique<Frame>());
            frame = frames.back().get();
        }
    }
    // The frame is this call's own until it is queued.
    const std::size_t row = static_cast<std::size_t>(width);
    frame->texels.resize(row * static_cast<std::size_t>(height));
    // Filled without the lock, so that workers can go on taking and returning frames during the
    // copy.
    for (int y = 0; y < height; ++y) {
        std::memcpy(frame->texels.data() + row * static_cast<std::size_t>(y),
                    texels + static_cast<std::ptrdiff_t>(y) * pitch, row * sizeof(std::uint32_t));
    }
    frame->pngPath = pngPath;
    {
        std::lock_guard lock(mutex);
        // Set in the same locked step as the queueing: a worker that finished before the count was
        // there would bring it below zero.
        frame->writes = (pngPath.empty() ? 0 : 1) + (toVideo ? 1 : 0);
        if (!pngPath.empty()) pngQueue.push_back(frame);
        if (toVideo) videoQueue.push_back(frame);
    }
    work.notify_all();
    return true;
}

void FrameSink::WritePngs()
{
    for (;;) {
        Frame* frame = nullptr;
        bool skip = false;
        {
            std::unique_lock lock(mutex);
            work.wait(lock, [&] { return closing || !pngQueue.empty(); });
            // Closing alone does not end the thread: frames still queued are taken first.
            if (pngQueue.empty()) return;
            frame = pngQueue.front();
            pngQueue.pop_front();
            skip = !error.empty();
        }
        std::string failure;
        if (!skip) {
            try {
                WritePngFile(frame->pngPath, frame->texels.data(), width, height, width, false);
            } catch (const std::exception& e) {
                failure = *e.what() != '\0' ? e.what() : "a frame could not be written";
            }
        }
        Done(frame, failure);
    }
}

void FrameSink::WriteVideo()
{
    for (;;) {
        Frame* frame = nullptr;
        bool skip = false;
        {
            std::unique_lock lock(mutex);
            work.wait(lock, [&] { return closing || !videoQueue.empty(); });
            if (videoQueue.empty()) return;
            frame = videoQueue.front();
            videoQueue.pop_front();
            skip = !error.empty();
        }
        std::string failure;
        if (!skip) {
            try {
                video(frame->texels.data());
            } catch (const std::exception& e) {
                failure = *e.what() != '\0' ? e.what() : "a frame could not be written";
            }
        }
        Done(frame, failure);
    }
}

void FrameSink::Done(Frame* frame, const std::string& failure)
{
    {
        std::lock_guard lock(mutex);
        if (!failure.empty() && error.empty()) error = failure;
        if (--frame->writes == 0) idle.push_back(frame);
    }
    // Every waiting Submit learns of a failure; else one of them gets the frame.
    if (failure.empty()) {
        // One frame at most came free, so one waiter is enough; it tests its condition again if
        // the other write is pending.
        room.notify_one();
    } else {
        room.notify_all();
    }
}

bool FrameSink::Finish()
{
    {
        std::lock_guard lock(mutex);
        closing = true;
    }
    work.notify_all();
    room.notify_all();
    for (std::thread& thread : threads) {
        if (thread.joinable()) thread.join();
    }
    threads.clear();
    return Error().empty();
}

std::string FrameSink::Error() const
{
    std::lock_guard lock(mutex);
    return error;
}

}  // namespace kanvo
