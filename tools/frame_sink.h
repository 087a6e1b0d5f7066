// Where kanvo-render's frames go while the next ones are painted: each frame
// handed in is copied, then written on threads of this sink's own, as PNG files
// (several compressed at once, each into its own file) and to the video (one
// thread, in the order the frames came, so the video is the same on every run).
// At most a few frames wait at a time: handing in one more waits for room, which
// keeps memory small and lets the slower of painting and writing set the pace.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kanvo {

class FrameSink {
public:
    // Writes one frame of Width() x Height() texels, rows packed; raises an
    // exception whose message says why when it cannot.
    using VideoWriter = std::function<void(const std::uint32_t* texels)>;

    // Frames of width x height; `pngThreads` PNG files at once (at least one);
    // `video` empty when there is no video.  At most `maxBytes` of waiting frames,
    // yet always one.
    FrameSink(int width, int height, int pngThreads, VideoWriter video, std::size_t maxBytes = 256u << 20);
    // Writes what is still waiting and ends the threads.
    ~FrameSink();
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    // Copies the frame (`pitch` texels from a row to the next) for the PNG file
    // `pngPath` (none when empty) and the video (when `toVideo`).  Waits while the
    // sink is full.  False once a write has failed: Error() says which and why,
    // and nothing more is written.
    bool Submit(const std::uint32_t* texels, int pitch, const std::string& pngPath, bool toVideo);
    // Waits until every frame handed in is written and the threads end; false
    // when a write failed.  Later calls return the same.
    bool Finish();
    // The first failure's message; empty while none failed.
    std::string Error() const;

    int Width() const noexcept { return width; }
    int Height() const noexcept { return height; }
    // The frames that may wait at a time.
    std::size_t Capacity() const noexcept { return capacity; }

private:
    struct Frame {
        std::vector<std::uint32_t> texels;
        std::string pngPath;
        int writes = 0;  // writes still to do: the PNG file, the video
    };

    void WritePngs();
    void WriteVideo();
    // After a write: the frame is free again once both of its writes are done.
    void Done(Frame* frame, const std::string& failure);

    const int width;
    const int height;
    VideoWriter video;
    std::size_t capacity = 1;

    mutable std::mutex mutex;
    std::condition_variable work;  // a frame waits, or the sink closes
    std::condition_variable room;  // a frame became free
    std::vector<std::unique_ptr<Frame>> frames;
    std::vector<Frame*> idle;
    std::deque<Frame*> pngQueue;
    std::deque<Frame*> videoQueue;
    bool closing = false;
    std::string error;

    std::vector<std::thread> threads;
};

}  // namespace kanvo
