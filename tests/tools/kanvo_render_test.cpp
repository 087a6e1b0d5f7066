/*
 * Runs the kanvo-render program as a child process and judges it from outside: by exit status, by
 * the text on its two output streams and by the files it leaves. RunRender starts it without a
 * shell and collects the streams in the test's own folder, AddPicture supplies input, and
 * FolderFiles takes a snapshot of an output folder for comparing runs. Tests that need to see what
 * ffmpeg is sent or told put FakeFfmpeg's script first in PATH. The last test stands apart and
 * compares the kept bar picture with its generator.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "picture/png_image.h"
#include "tests/support/temp_dir.h"
#include "tools/bar_image.h"
#include "tools/sample_picture.h"
#include "tools/yuv420.h"

extern char** environ;

namespace kanvo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

// status stays -1 when the program cannot be started, is ended by a signal or runs out of time, so
// no expected exit code matches it.
struct RenderRun {
    int status = -1;
    std::string err;
    std::string out;
};

// Runs kanvo-render with `args` (no shell), standard error into a file, at most
// 60 seconds.  `path` replaces PATH when given.
RenderRun RunRender(const std::vector<std::string>& args, const TempDir& dir, const std::string* path = nullptr)
{
    std::vector<std::string> all = {KANVO_RENDER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    // argv and envp hold pointers into the strings of all and env, so those two must not change
    // once the pointers are taken; a null pointer ends each list.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // With a replacement the inherited PATH is left out, or the child would have two entries
        // and might use the old one.
        if (path == nullptr || std::string(*e).rfind("PATH=", 0) != 0) env.emplace_back(*e);
    }
    if (path != nullptr) env.push_back("PATH=" + *path);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Both output files sit directly in dir and are emptied by the next run there, so tests that
    // count files look at a subfolder or another folder.
    const std::string errFile = dir.File("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string outFile = dir.File("stdout.txt");
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = -1;
    RenderRun run;
    // posix_spawn takes the program by its path and does not search PATH, so a replaced PATH
    // changes only what the program itself can find, such as ffmpeg.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) return run;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // 600 tries, a tenth of a second apart, make the 60 seconds; WNOHANG lets waitpid return at
    // once while the child still runs.
    for (int waited = 0; waited < 600; ++waited) {
        if (waitpid(child, &status, WNOHANG) == child) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.err = ReadFile(errFile);
            run.out = ReadFile(outFile);
            return run;
        }
        usleep(100000);
    }
    kill(child, SIGKILL);
    // Collects the killed child, so it is not left as a zombie and has stopped writing before the
    // caller's folder goes away.
    waitpid(child, &status, 0);
    run.err = "timed out";
    return run;
}

void AddPicture(const TempDir& dir, const std::string& name, int w, int h, int variant)
{
    const ArgbImage image = DrawSamplePicture(w, h, variant);
    WritePngFile(dir.File(name), image.texels.data(), w, h, w, false);
}

// Every entry of a folder by name, with its bytes (none for a folder).
std::map<std::string, std::string> FolderFiles(const fs::path& folder)
{
    // The map sorts by name, so two folders compare equal whatever order the directory is read in.
    // A link to a file yields the bytes of its target.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = entry.is_directory() ? std::string() : ReadFile(entry.path());
    }
    return files;
}

// A stand-in for ffmpeg in `dir`: it records its arguments, one a line, into
// `dir`/args and what it is sent into `dir`/frames; `body` replaces the
// recording of the frames when given.  Returns the PATH that finds it first.
std::string FakeFfmpeg(const TempDir& dir, const std::string& body = "")
{
    const std::string script = dir.File("ffmpeg");
    // The arguments are recorded before body runs, so they are there even when body fails at once.
    // The stream is a temporary, closed at the end of the statement, before anything runs the
    // script.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir.File("args") << "'\n"
                          << (body.empty() ? "exec cat > '" + dir.File("frames") + "'\n" : body + "\n");
    fs::permissions(script, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The rest of PATH stays, because the script itself needs cat, head and the like.
    return dir.Path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

TEST(KanvoRenderTest, BadFlagsGiveAUsageErrorAndExitTwo)
{
    TempDir dir("kanvo-render");
    // Among the rules broken are a size that is incomplete, zero or too large, a count that is
    // negative, a seed of 4294967296, which is one above what 32 bits hold, a flag without its
    // value, an unknown flag, a stray word, two limits at once and an SVG name with nothing before
    // its ending.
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
        {"--svg"},
        {"--svg", "painting.png"},
        {"--svg", "out/.svg"},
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
        // Each run gets an output folder of its own, so the second cannot pass with files the
        // first one left.
        const std::string out = dir.File("out" + std::to_string(i));
        const RenderRun run =
            RunRender({"--size", "160x90", "--frames", "90", "--every", "30", "--speed", "3000", "--duration", "0",
                       "--seed", "7", "--out", out, "--pictures-dir", picturesDir.Path().string()},
                      dir);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char* name : {"frame-000030.png", "frame-000060.png", "frame-000090.png", "last.png"}) {
            frames[i].push_back(ReadFile(fs::path(out) / name));
            // ReadFile gives an empty string for a missing file, and two missing files would
            // compare equal below.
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
    // Frame and picture are both 320 x 240, so the same index is the same place in each. The
    // shifts take the three colour bytes and leave out the top one, alpha.
    for (std::size_t i = 0; i < frame.texels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            difference += std::abs(static_cast<int>((frame.texels[i] >> shift) & 0xFF) -
                                   static_cast<int>((picture.texels[i] >> shift) & 0xFF));
        }
    }
    EXPECT_LT(difference / (frame.texels.size() * 3.0), 20.0);                           // mean difference per channel
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);  // only last.png
}

TEST(KanvoRenderTest, SharpPaintsOnACanvasAsLargeAsTheFrameHolds)
{
    // The summary names the canvas's scale: the largest power of two up to 8
    // whose multiple of 256 the frame's height holds with --sharp, 1 without.
    TempDir picturesDir("kanvo-pictures");
    AddPicture(picturesDir, "a.png", 320, 240, 0);
    struct Case {
        bool sharp;
        const char* size;
        const char* canvas;
    };
    // 512 fits in a height of 540 and 1024 does not, which gives scale 2; a height of 200 holds
    // not even 256, so --sharp falls back to scale 1.
    for (const Case c :
         {Case{true, "700x540", "canvas 512 x 512 (scale 2)"}, Case{false, "700x540", "canvas 256 x 256 (scale 1)"},
          Case{true, "300x200", "canvas 256 x 256 (scale 1)"}}) {
        TempDir dir("kanvo-render");
        std::vector<std::string> args = {"--size",         c.size,
                                         "--pictures",     "1",
                                         "--every",        "0",
                                         "--speed",        "3000",
                                         "--seed",         "5",
                                         "--out",          dir.File("out"),
                                         "--pictures-dir", picturesDir.Path().string()};
        if (c.sharp) args.push_back("--sharp");
        const RenderRun run = RunRender(args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.canvas), std::string::npos) << run.out;
        const std::string last = ReadFile(fs::path(dir.File("out")) / "last.png");
        const ArgbImage frame =
            DecodePngMemory(reinterpret_cast<const std::uint8_t*>(last.data()), last.size(), "last");
        EXPECT_EQ(frame.width, c.size[0] == '7' ? 700 : 300);
    }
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
    // The literal is split after \x9B because a hex escape takes every hex digit that follows, and
    // would swallow the 3 and 1 of 31m. C2 9B is U+009B, the one-character form of ESC [, and E5
    // 86 99 is a Japanese character.
    const std::string folder = dir.File("pics\x1B[2J\xC2\x9B"
                                        "31m\xE5\x86\x99");
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string name = "bad\x1B]0;owned\x07\r\x9B.ppm";
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A P6 header has its width where the ESC sequence stands, so the loader cannot read it as a
    // number.
    std::fputs("P6\n\x1B[31m 3 3\n255\n", f);
    std::fclose(f);

    const RenderRun run = RunRender({"--frames", "3", "--out", dir.File("o"), "--pictures-dir", folder}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("can be loaded"), std::string::npos) << run.err;
    for (std::size_t i = 0; i < run.err.size(); ++i) {
        const auto byte = static_cast<unsigned char>(run.err[i]);
        // Newline is the one control character let through; DEL and a raw 0x9B are refused along
        // with the rest below 0x20.
        ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F && byte != 0x9B)) << i << ": " << run.err;
        // C2 followed by 80 to 9F is a control character in UTF-8. At the last byte, i + 1 is the
        // string's closing null, which may be read and fails the check as well.
        ASSERT_FALSE(byte == 0xC2 && static_cast<unsigned char>(run.err[i + 1]) < 0xA0) << run.err;
    }
    // The escapes show what was there; Japanese stays as it is.
    EXPECT_NE(run.err.find("pics\\x1b[2J\\u009b31m\xE5\x86\x99"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\\x9b.ppm"), std::string::npos) << run.err;
    // Only the header has ESC [31m; the folder's ESC is followed by [2J and its 31m by the other
    // escape, so this text shows that the loader's reason was escaped too.
    EXPECT_NE(run.err.find("\\x1b[31m"), std::string::npos) << run.err;
}

TEST(KanvoRenderTest, VideoThroughFfmpeg)
{
    TempDir dir("kanvo-render");
    TempDir pictures("kanvo-pictures");
    AddPicture(pictures, "a.png", 64, 48, 0);
    // A name ffmpeg would take as an option or a protocol if it were passed bare,
    // and an odd size (padded to even for the video).
    const std::string video = dir.File("-y http:x.mp4");
    // The PATH is the inherited one here, so this test needs a real ffmpeg on the machine.
    const RenderRun run = RunRender({"--size", "63x35", "--frames", "40", "--every", "0", "--speed", "2000", "--out",
                                     dir.File("o"), "--pictures-dir", pictures.Path().string(), "--video", video},
                                    dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GT(fs::file_size(video), 100u);
}

// Frames are composed only when written; the files and the video are those of a
// run that composes every frame, as a screen would.
TEST(KanvoRenderTest, FramesWrittenAreThoseOfARunThatComposesEveryFrame)
{
    TempDir dir("kanvo-render");
    TempDir pictures("kanvo-pictures");
    AddPicture(pictures, "a.png", 300, 200, 0);
    AddPicture(pictures, "b.png", 200, 300, 1);
    std::map<std::string, std::string> files[2];
    std::string video[2];
    for (int i = 0; i < 2; ++i) {
        TempDir fake("kanvo-ffmpeg");
        const std::string path = FakeFfmpeg(fake);
        const std::string out = dir.File("out" + std::to_string(i));
        std::vector<std::string> args = {"--size",         "96x54",
                                         "--frames",       "150",
                                         "--every",        "7",
                                         "--speed",        "1500",
                                         "--duration",     "0",
                                         "--seed",         "11",
                                         "--out",          out,
                                         "--pictures-dir", pictures.Path().string(),
                                         "--video",        dir.File("v.mp4")};
        if (i == 1) args.push_back("--compose-all");
        const RenderRun run = RunRender(args, dir, &path);
        ASSERT_EQ(run.status, 0) << run.err;
        files[i] = FolderFiles(out);
        video[i] = ReadFile(fake.File("frames"));
    }
    // 150 / 7 = 21 frames, from 7 to 147, and last.png make 22 files.
    EXPECT_EQ(files[0].size(), 150u / 7 + 1);  // every 7th and last.png
    EXPECT_TRUE(files[0] == files[1]);
    // The integer division comes first, so this counts 37 whole frames; I420 takes one and a half
    // bytes a pixel, 96 x 54 x 3 / 2 = 7776 bytes a frame.
    EXPECT_EQ(video[0].size(), 150u / 4 * I420Bytes(96, 54));  // every 4th frame
    EXPECT_TRUE(video[0] == video[1]);
    // The painting moves between the frames written.
    EXPECT_NE(files[0]["frame-000007.png"], files[0]["frame-000147.png"]);
}

TEST(KanvoRenderTest, ARunRemovesOnlyItsOwnEarlierFiles)
{
    TempDir dir("kanvo-render");
    TempDir pictures("kanvo-pictures");
    const fs::path out = dir.Path() / "out";
    fs::create_directory(out);
    // Names a run may delete: frame- with six or more digits, or last, then .png, with or without
    // .part.
    const std::vector<std::string> own = {"frame-000001.png", "frame-1234567.png", "last.png", "frame-000300.png.part",
                                          "last.png.part"};
    // Apart from notes.txt these are near misses: too few digits, another ending, a letter among
    // the digits, a capital, or something added at the end.
    const std::vector<std::string> foreign = {"notes.txt",           "frame-1.png",      "frame-000001.jpg",
                                              "last.png.orig",       "frame-00000x.png", "Frame-000001.png",
                                              "frame-000001.png.bak"};
    for (const auto& names : {own, foreign}) {
        // Each file holds its own name, which shows later whether a file that is still there was
        // left alone.
        for (const std::string& name : names) std::ofstream(out / name) << name;
    }
    fs::create_directory(out / "frame-000002.png");  // a folder is no file of the tool's
    std::ofstream(dir.File("kept.txt")) << "kept";
    fs::create_symlink(dir.File("kept.txt"), out / "frame-000003.png");  // nor is a link

    // A run that fails before it writes a frame removes nothing.
    RenderRun run =
        RunRender({"--frames", "10", "--out", out.string(), "--pictures-dir", pictures.Path().string()}, dir);
    ASSERT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(FolderFiles(out).size(), own.size() + foreign.size() + 2);

    AddPicture(pictures, "a.png", 64, 64, 0);
    run = RunRender({"--size", "32x18", "--frames", "10", "--every", "5", "--out", out.string(), "--pictures-dir",
                     pictures.Path().string()},
                    dir);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected = foreign;
    // The new run's frames 5 and 10 and its last.png take the place of the old set; the folder and
    // the link stay though their names fit the pattern.
    expected.insert(expected.end(),
                    {"frame-000002.png", "frame-000003.png", "frame-000005.png", "frame-000010.png", "last.png"});
    std::vector<std::string> left;
    for (const auto& [name, bytes] : FolderFiles(out)) {
        left.push_back(name);
        if (name == "notes.txt") {
            EXPECT_EQ(bytes, "notes.txt");
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(fs::is_directory(out / "frame-000002.png"));
    // is_symlink looks at the link itself, while the check of kept.txt shows that its target was
    // not touched through it.
    EXPECT_TRUE(fs::is_symlink(out / "frame-000003.png"));
    EXPECT_EQ(ReadFile(dir.File("kept.txt")), "kept");
}

// Writing happens on threads of its own; a failure there still ends the run with
// the reason and exit 1.
TEST(KanvoRenderTest, AFrameThatCannotBeWrittenOrAVideoThatStopsEndsTheRun)
{
    TempDir dir("kanvo-render");
    TempDir pictures("kanvo-pictures");
    AddPicture(pictures, "a.png", 64, 64, 0);
    const fs::path out = dir.Path() / "out";
    // A file cannot take the place of a folder that has something in it, so writing frame 4 fails
    // whatever the permissions are.
    fs::create_directories(out / "frame-000004.png" / "inside");  // where frame 4 should go
    RenderRun run = RunRender({"--size", "32x18", "--frames", "400", "--every", "2", "--out", out.string(),
                               "--pictures-dir", pictures.Path().string()},
                              dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot replace '" + (out / "frame-000004.png").string() + "'"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(out / "last.png"));

    TempDir fake("kanvo-ffmpeg");
    // A 64 x 36 frame is 3456 bytes in I420, so the script stops reading during the second of them
    // and exits with an error while the tool still has frames to send.
    const std::string path = FakeFfmpeg(fake, "head -c 5000 > /dev/null; exit 1");
    run = RunRender({"--size", "64x36", "--frames", "400", "--every", "0", "--out", dir.File("o"), "--pictures-dir",
                     pictures.Path().string(), "--video", dir.File("v.mp4")},
                    dir, &path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("ffmpeg stopped reading the frames"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ffmpeg could not make '" + dir.File("v.mp4") + "'"), std::string::npos) << run.err;
    // What ffmpeg is told: raw frames of this size on its input, libx264 held to a
    // few threads and a short look-ahead, the output as a plain file name.
    const std::string args = ReadFile(fake.File("args"));
    // The arguments are recorded one a line, so a newline on both sides makes the search match a
    // whole argument and not a part of one; the file name is left open at its end.
    for (const std::string& expected :
         std::vector<std::string>{"\nrawvideo\n", "\nyuv420p\n", "\n64x36\n", "\npipe:0\n",
                                  "\nthreads=4:rc-lookahead=5:sync-lookahead=0\n", "\nfile:" + dir.File("v.mp4")}) {
        EXPECT_NE(args.find(expected), std::string::npos) << expected << " in " << args;
    }
}

// --svg alone paints and writes one SVG file a picture and nothing else; the
// files are those of a run that writes frames too, and .svgz is the same
// document gzip-compressed.
TEST(KanvoRenderTest, SvgFilesOfEachPaintedPicture)
{
    TempDir dir("kanvo-render");
    TempDir pictures("kanvo-pictures");
    AddPicture(pictures, "a.png", 300, 200, 0);
    AddPicture(pictures, "b.png", 200, 300, 1);
    const std::vector<std::string> common = {"--speed",        "3000",
                                             "--duration",     "0",
                                             "--seed",         "9",
                                             "--size",         "64x36",
                                             "--pictures-dir", pictures.Path().string()};
    // Takes args by value so that each call can add the shared flags to its own copy; count is the
    // number of pictures to paint.
    const auto run = [&](std::vector<std::string> args, const char* count = "2") {
        args.insert(args.end(), common.begin(), common.end());
        args.insert(args.end(), {"--pictures", count});
        const RenderRun result = RunRender(args, dir);
        EXPECT_EQ(result.status, 0) << result.err;
    };
    // The default folder would appear in the directory the test runs in, where one may stand
    // already, so the state before the run is what counts.
    const bool framesBefore = fs::exists("frames");
    run({"--svg", dir.File("alone/p.svg")});
    EXPECT_EQ(fs::exists("frames"), framesBefore);  // the default frames folder is not made
    const auto alone = FolderFiles(dir.Path() / "alone");
    ASSERT_EQ(alone.size(), 2u);
    const std::string first = alone.at("p-0001.svg");
    const std::string second = alone.at("p-0002.svg");
    EXPECT_NE(first, second);
    // A picture 3:2 and one 2:3 (in either order) on the 256 x 256 view box.
    const std::string wide =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"384\" height=\"256\" viewBox=\"0 0 256 256\"";
    const std::string tall =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"384\" viewBox=\"0 0 256 256\"";
    // If the first file is the wide one the second has to be tall, otherwise the other way round.
    // The longer side comes from 256 x 3 / 2 = 384.
    EXPECT_TRUE(first.rfind(wide, 0) == 0 ? second.rfind(tall, 0) == 0
                                          : first.rfind(tall, 0) == 0 && second.rfind(wide, 0) == 0)
        << first.substr(0, 200) << second.substr(0, 200);
    EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 20000);

    run({"--svg", dir.File("framed/p.svg"), "--every", "0", "--out", dir.File("frames")});
    EXPECT_TRUE(FolderFiles(dir.Path() / "framed") == alone);
    EXPECT_EQ(FolderFiles(dir.Path() / "frames").size(), 1u);  // last.png

    // The first picture of the same seed again, as .svgz.
    run({"--svg", dir.File("z/p.svgz")}, "1");
    ASSERT_EQ(FolderFiles(dir.Path() / "z").size(), 1u);
    const std::string svgz = dir.File("z/p-0001.svgz");
    EXPECT_LT(fs::file_size(svgz), first.size() / 3);
    const std::string command = "gunzip -c '" + svgz + "' > '" + dir.File("unzipped.svg") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Byte for byte the plain document, so the same seed gave the same picture and the packing
    // lost nothing.
    EXPECT_TRUE(ReadFile(dir.File("unzipped.svg")) == first);
}

TEST(KanvoRenderTest, AnSvgFileThatCannotBeWrittenEndsTheRun)
{
    TempDir dir("kanvo-render");
    TempDir pictures("kanvo-pictures");
    AddPicture(pictures, "a.png", 64, 64, 0);
    const std::vector<std::string> common = {"--speed", "3000",           "--duration",
                                             "0",       "--pictures-dir", pictures.Path().string()};
    // Found before any painting: the folder is a file.
    std::ofstream(dir.File("file")) << "kept";
    std::vector<std::string> args = {"--svg", dir.File("file/p.svg")};
    args.insert(args.end(), common.begin(), common.end());
    RenderRun run = RunRender(args, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot make the folder '" + dir.File("file") + "'"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("frame"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir.File("file")), "kept");

    // Found when the picture is painted: a folder stands where its file goes.
    fs::create_directories(dir.Path() / "out" / "p-0001.svg" / "inside");
    args = {"--svg", dir.File("out/p.svg")};
    args.insert(args.end(), common.begin(), common.end());
    run = RunRender(args, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot replace '" + dir.File("out/p-0001.svg") + "'"), std::string::npos) << run.err;
    // A failed replacement must not leave the unfinished file behind under its .part name.
    EXPECT_FALSE(fs::exists(dir.File("out/p-0001.svg.part")));
}

TEST(BarImageTest, KeptImageIsWhatTheGeneratorDraws)
{
    const std::string kept = ReadFile(fs::path(KANVO_SOURCE_DIR) / "resources" / "bar.png");
    const ArgbImage image =
        DecodePngMemory(reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size(), "resources/bar.png");
    const ArgbImage drawn = DrawBarImage();
    // The sizes are compared as well as the texels, since pictures of different shape can have the
    // same number of texels.
    EXPECT_EQ(image.width, drawn.width);
    EXPECT_EQ(image.height, drawn.height);
    // A change to the generator or to bar.png alone fails here; the message carries the command
    // that draws the kept file anew.
    EXPECT_EQ(image.texels, drawn.texels) << "run build/tools/kanvo-bar-image resources/bar.png";
}

}  // namespace
}  // namespace kanvo
