#include "tools/video_pipe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/result.h"
#include "tools/yuv420.h"

extern char** environ;

namespace kanvo {

std::vector<std::string> VideoPipe::Arguments(const std::string& path, int width, int height)
{
    return {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p",
            "-video_size", std::to_string(EvenSide(width)) + "x" + std::to_string(EvenSide(height)), "-framerate", "30",
            "-i", "pipe:0",
            // libx264 by default keeps 40 frames of look-ahead and 1.5 frame
            // threads a core (about 1 GB at 1920 x 1080 on a many-core machine);
            // these keep ffmpeg within 300 MiB there.
            "-x264-params", "threads=4:rc-lookahead=5:sync-lookahead=0",
            "file:" + path};  // "file:": no protocol or option is read from the name
}

bool VideoPipe::Start(const std::string& path, int width, int height, std::string& problem)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        problem = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> args = Arguments(path, width, height);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const int status = ::posix_spawnp(&child, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (status != 0) {
        ::close(fds[1]);
        problem = status == ENOENT ? std::string("ffmpeg is not installed (not found on the PATH); --video needs it")
                                   : std::string("cannot start ffmpeg: ") + std::strerror(status);
        return false;
    }
    fd = fds[1];
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // A frame crosses a pipe of 64 KiB in over a hundred pieces, each a wake-up
    // of ffmpeg and of this writer; 1 MiB (the most an ordinary user may ask for
    // by default) takes an eighth of them.  Without it the frames still go, slower.
    (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    frameWidth = width;
    frameHeight = height;
    frame.resize(I420Bytes(width, height));
    return true;
}

void VideoPipe::Write(const std::uint32_t* texels)
{
    ToI420(texels, frameWidth, frameHeight, frameWidth, frame.data());
    const auto* bytes = reinterpret_cast<const char*>(frame.data());
    std::size_t left = frame.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, bytes, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ResultError(kFail, "ffmpeg stopped reading the frames");
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
}

bool VideoPipe::Finish()
{
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (child < 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    child = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kanvo
