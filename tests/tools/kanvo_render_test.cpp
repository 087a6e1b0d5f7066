#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture/png_image.h"
#include "tests/support/temp_dir.h"
#include "tools/bar_image.h"
#include "tools/sample_picture.h"

extern char** environ;

namespace kanvo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

struct RenderRun {
    int status = -1;
    std::string err;
};

// Runs kanvo-render with `args` (no shell), standard error into a file, at most
// 60 seconds.  `path` replaces PATH when given.
RenderRun RunRender(const std::vector<std::string>& args, const TempDir& dir, const std::string* path = nullptr)
{
    std::vector<std::string> all = {KANVO_RENDER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (path == nullptr || std::string(*e).rfind("PATH=", 0) != 0) env.emplace_back(*e);
    }
    if (path != nullptr) env.push_back("PATH=" + *path);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string errFile = dir.File("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    RenderRun run;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) return run;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    for (int waited = 0; waited < 600; ++waited) {
        if (waitpid(child, &status, WNOHANG) == child) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.err = ReadFile(errFile);
            return run;
        }
        usleep(100000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    run.err = "timed out";
    return run;
}

void AddPicture(const TempDir& dir, const std::string& name, int w, int h, int variant)
{
    const ArgbImage image = DrawSamplePicture(w, h, variant);
    WritePngFile(dir.File(name), image.texels.data(), w, h, w, false);
}

TEST(KanvoRenderTest, BadFlagsGiveAUsageErrorAndExitTwo)
{
    TempDir dir("kanvo-render");
    const std::vector<std::vector<std::string>> cases = {
        {"--size", "10"},
        {"--size", "0x5"},
        {"--size", "20000x10"},
        {"--frames", "-3"},
        {"--frames", "0"},
        {"--speed", "abc"},
        {"--seed", "4294967296"},
        {"--every"},
        {"--bogus"},
        {"picture.png"},
        {"--frames", "5", "--pictures", "1"},
        {"--out", ""},
        {"--speed", "0"},  // with the default --pictures nothing would ever end
    };
    for (const auto& args : cases) {
        const RenderRun run = RunRender(args, dir);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_NE(run.err.find("usage: kanvo-render"), std::string::npos) << args[0] << ": " << run.err;
    }
}

TEST(KanvoRenderTest, SameSeedAndPicturesGiveTheSameFrames)
{
    TempDir dir("kanvo-render");
    const fs::path pictures = dir.Path() / "pictures";
    fs::create_directory(pictures);
    TempDir picturesDir("kanvo-pictures");
    AddPicture(picturesDir, "a.png", 300, 200, 0);
    AddPicture(picturesDir, "b.png", 200, 300, 1);
    AddPicture(picturesDir, "c.png", 250, 250, 2);
    std::vector<std::string> frames[2];
    for (int i = 0; i < 2; ++i) {
        const std::string out = dir.File("out" + std::to_string(i));
        const RenderRun run =
            RunRender({"--size", "160x90", "--frames", "90", "--every", "30", "--speed", "3000", "--duration", "0",
                       "--seed", "7", "--out", out, "--pictures-dir", picturesDir.Path().string()},
                      dir);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char* name : {"frame-000030.png", "frame-000060.png", "frame-000090.png", "last.png"}) {
            frames[i].push_back(ReadFile(fs::path(out) / name));
            ASSERT_FALSE(frames[i].back().empty()) << name;
        }
    }
    EXPECT_EQ(frames[0], frames[1]);
    const std::string& last = frames[0].back();
    const ArgbImage image =
        DecodePngMemory(reinterpret_cast<const std::uint8_t*>(last.data()), last.size(), "last frame");
    EXPECT_EQ(image.width, 160);
    EXPECT_EQ(image.height, 90);
}

TEST(KanvoRenderTest, PaintsTheAskedPicturesAndStops)
{
    TempDir dir("kanvo-render");
    TempDir picturesDir("kanvo-pictures");
    AddPicture(picturesDir, "a.png", 320, 240, 0);
    const std::string out = dir.File("out");
    const RenderRun run = RunRender({"--size", "320x240", "--pictures", "1", "--every", "0", "--speed", "2000", "--out",
                                     out, "--pictures-dir", picturesDir.Path().string()},
                                    dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("pictures 1/1"), std::string::npos) << run.err;
    const std::string last = ReadFile(fs::path(out) / "last.png");
    const ArgbImage frame = DecodePngMemory(reinterpret_cast<const std::uint8_t*>(last.data()), last.size(), "last");
    // The painted picture looks like the picture: the sky at the top is blue, the
    // hill at the bottom green.
    const ArgbImage picture = DrawSamplePicture(320, 240, 0);
    double difference = 0;
    for (std::size_t i = 0; i < frame.texels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            difference += std::abs(static_cast<int>((frame.texels[i] >> shift) & 0xFF) -
                                   static_cast<int>((picture.texels[i] >> shift) & 0xFF));
        }
    }
    EXPECT_LT(difference / (frame.texels.size() * 3.0), 20.0);                           // mean difference per channel
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);  // only last.png
}

TEST(KanvoRenderTest, FailuresAreReportedWithExitOne)
{
    TempDir dir("kanvo-render");
    TempDir empty("kanvo-pictures");
    RenderRun run = RunRender({"--frames", "3", "--out", dir.File("o"), "--pictures-dir", empty.Path().string()}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(empty.Path().string()), std::string::npos) << run.err;

    AddPicture(empty, "a.png", 64, 64, 0);
    const std::string noFfmpeg = dir.Path().string();  // a PATH without ffmpeg
    run = RunRender({"--frames", "3", "--out", dir.File("o"), "--pictures-dir", empty.Path().string(), "--video",
                     dir.File("v.mp4")},
                    dir, &noFfmpeg);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("ffmpeg is not installed"), std::string::npos) << run.err;
}

TEST(KanvoRenderTest, NamesAndHeadersWithTerminalControlsPrintAsEscapes)
{
    // A folder and a file whose names carry ESC sequences, BEL, CR and CSI (raw
    // and as UTF-8), and a header that carries an ESC sequence into the reason.
    TempDir dir("kanvo-render");
    const std::string folder = dir.File("pics\x1B[2J\xC2\x9B"
                                        "31m\xE5\x86\x99");
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string name = "bad\x1B]0;owned\x07\r\x9B.ppm";
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("P6\n\x1B[31m 3 3\n255\n", f);
    std::fclose(f);

    const RenderRun run = RunRender({"--frames", "3", "--out", dir.File("o"), "--pictures-dir", folder}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("can be loaded"), std::string::npos) << run.err;
    for (std::size_t i = 0; i < run.err.size(); ++i) {
        const auto byte = static_cast<unsigned char>(run.err[i]);
        ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F && byte != 0x9B)) << i << ": " << run.err;
        ASSERT_FALSE(byte == 0xC2 && static_cast<unsigned char>(run.err[i + 1]) < 0xA0) << run.err;
    }
    // The escapes show what was there; Japanese stays as it is.
    EXPECT_NE(run.err.find("pics\\x1b[2J\\u009b31m\xE5\x86\x99"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\\x9b.ppm"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\\x1b[31m"), std::string::npos) << run.err;
}

TEST(KanvoRenderTest, VideoThroughFfmpeg)
{
    TempDir dir("kanvo-render");
    TempDir pictures("kanvo-pictures");
    AddPicture(pictures, "a.png", 64, 48, 0);
    // A name ffmpeg would take as an option or a protocol if it were passed bare.
    const std::string video = dir.File("-y http:x.mp4");
    const RenderRun run = RunRender({"--size", "64x36", "--frames", "40", "--every", "0", "--speed", "2000", "--out",
                                     dir.File("o"), "--pictures-dir", pictures.Path().string(), "--video", video},
                                    dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GT(fs::file_size(video), 100u);
}

TEST(BarImageTest, KeptImageIsWhatTheGeneratorDraws)
{
    const std::string kept = ReadFile(fs::path(KANVO_SOURCE_DIR) / "resources" / "bar.png");
    const ArgbImage image =
        DecodePngMemory(reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size(), "resources/bar.png");
    const ArgbImage drawn = DrawBarImage();
    EXPECT_EQ(image.width, drawn.width);
    EXPECT_EQ(image.height, drawn.height);
    EXPECT_EQ(image.texels, drawn.texels) << "run build/tools/kanvo-bar-image resources/bar.png";
}

}  // namespace
}  // namespace kanvo
