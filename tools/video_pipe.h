// ffmpeg reading kanvo-render's frames on its standard input and encoding them
// into a time-lapse at 30 frames a second.  The frames go as YUV 4:2:0, converted
// here (on the thread that writes them) rather than in ffmpeg: that is 1.5 bytes
// a pixel through the pipe instead of 4, and ffmpeg reads its one input on the
// same thread that feeds the encoder, so each byte it waits for delays the
// encoding.  Started from an argument list, never through a shell; the output
// path goes in as a plain file name.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kanvo {

class VideoPipe {
public:
    // The arguments ffmpeg gets for frames of width x height into `path`.
    static std::vector<std::string> Arguments(const std::string& path, int width, int height);

    // Starts ffmpeg; false with `problem` set when it cannot.
    bool Start(const std::string& path, int width, int height, std::string& problem);
    // Sends one frame of width x height texels (0x..RRGGBB), rows packed.  Raises
    // ResultError when ffmpeg no longer reads.
    void Write(const std::uint32_t* texels);
    // Closes the pipe and waits for ffmpeg; true when it ended well.
    bool Finish();
    bool Running() const noexcept { return fd >= 0; }

private:
    pid_t child = -1;
    int fd = -1;
    int frameWidth = 0;
    int frameHeight = 0;
    std::vector<std::uint8_t> frame;  // the frame in I420
};

}  // namespace kanvo
