/*
 * Runs the plan tool as a child process on a picture made for the test and checks its exit status,
 * its JSON and its error line. The fixture fills a SourceImage with a pattern and saves the same
 * pixels as a BMP, which lets one test compare the tool's output with a dump built in this process
 * from the buffer itself. RunPlan keeps the two output streams apart, and JsonChecker judges the
 * syntax alone, leaving the stages and their values to text searches.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/artwork.h"
#include "tests/support/temp_dir.h"
#include "tools/plan_dump.h"

namespace kanvo {
namespace {

namespace fs = std::filesystem;

struct PlanRun {
    int status;
    std::string out;
    std::string err;
};

using test::ReadFile;

// Runs the plan tool with `args` (paths made by the test, without blanks).
PlanRun RunPlan(const std::string& args, const fs::path& folder)
{
    const fs::path errFile = folder / "stderr.txt";
    // popen runs this through a shell, which splits args at blanks and sends the error stream to a
    // file, as the pipe carries standard output only.
    const std::string command = std::string(KANVO_PLAN_EXE) + " " + args + " 2>" + errFile.string();
    FILE* pipe = popen(command.c_str(), "r");
    PlanRun run{};
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    // pclose waits for the command to end, so the error file is complete when it is read below.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFile(errFile);
    return run;
}

// A bottom-up 24-bit BMP of 256 x 256 pixels holding `image`'s pixels.
void WriteBmp(const fs::path& path, const SourceImage& image)
{
    // 14 bytes of file header, 40 of picture header, then 3 bytes a pixel; a row of 256 x 3 = 768
    // bytes is a multiple of 4 already, so it needs no padding.
    std::vector<std::uint8_t> file(54 + kCanvasPixels * 3);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 256);
    put32(22, 256);
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < kCanvasSize; ++y) {
        for (int x = 0; x < kCanvasSize; ++x) {
            const std::uint8_t* p = &image.pixels[4 * (y * kCanvasSize + x)];
            // Row 0 of the image is the last one in the file: y = 0 goes to file row 255.
            std::uint8_t* q = &file[54 + 3 * ((kCanvasSize - 1 - y) * kCanvasSize + x)];
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// A strict little JSON checker: objects, arrays, strings without escapes,
// integers and the two booleans, which is all the dump uses.
class JsonChecker {
public:
    explicit JsonChecker(const std::string& text) : s(text) {}
    // Text left over after the first value makes the whole invalid; only blanks and newlines may
    // follow.
    bool Valid() { return Value() && (Skip(), pos == s.size()); }

private:
    void Skip()
    {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\n')) ++pos;
    }
    // Takes c after any blanks, or leaves pos at the next character so that the caller can try
    // another.
    bool Eat(char c)
    {
        Skip();
        if (pos < s.size() && s[pos] == c) return ++pos, true;
        return false;
    }
    bool String()
    {
        if (!Eat('"')) return false;
        while (pos < s.size() && s[pos] != '"') ++pos;
        return Eat('"');
    }
    bool Value()
    {
        Skip();
        if (pos >= s.size()) return false;
        const char c = s[pos];
        if (c == '{') return Sequence('{', '}', true);
        if (c == '[') return Sequence('[', ']', false);
        if (c == '"') return String();
        for (const char* word : {"true", "false"}) {
            if (s.compare(pos, std::strlen(word), word) == 0) return pos += std::strlen(word), true;
        }
        const std::size_t start = pos;
        if (s[pos] == '-') ++pos;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
        // Refuses an unknown word, where pos has not moved, and a lone minus, where the last
        // character taken is no digit.
        return pos > start && std::isdigit(static_cast<unsigned char>(s[pos - 1]));
    }
    bool Sequence(char open, char close, bool members)
    {
        Eat(open);
        if (Eat(close)) return true;
        // A comma has to be followed by another member, so [1,] fails: Value finds the bracket
        // where a value should start.
        do {
            if (members && !(String() && Eat(':'))) return false;
            if (!Value()) return false;
        } while (Eat(','));
        return Eat(close);
    }
    const std::string& s;
    std::size_t pos = 0;
};

class KanvoPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = std::make_unique<SourceImage>();
        image->sourceWidth = 256;
        image->sourceHeight = 256;
        for (int i = 0; i < kCanvasPixels; ++i) {
            const int x = i % kCanvasSize, y = i / kCanvasSize;
            // The values stay within a byte: x ^ y reaches 255, and the four bands are 0, 80, 160
            // and 240.
            image->pixels[4 * i + 0] = static_cast<std::uint8_t>(x ^ y);
            image->pixels[4 * i + 1] = static_cast<std::uint8_t>((x / 64) * 80);
            image->pixels[4 * i + 2] = static_cast<std::uint8_t>(y);
            image->pixels[4 * i + 3] = 255;
        }
        WriteBmp(folder / "picture.bmp", *image);
    }

    // The dump of the same buffer prepared in this process on a fresh worker.
    // The dump with the saver's default quality, speed and pause length.
    std::string InProcessDump() const
    {
        const std::int32_t speed = 50;
        const std::int32_t duration = 5;
        CArtwork artwork;
        artwork.SetSource(*image);
        artwork.BuildStages(false, PauseTiming{&speed, &duration});
        std::thread worker([&] { artwork.PrepareStages(); });
        worker.join();
        std::string json;
        AppendPlanJson(artwork, json);
        return json;
    }

    // folder refers into temp, so temp has to be declared, and so built, before it.
    test::TempDir temp{"kanvo-plan"};
    const fs::path& folder = temp.Path();
    std::unique_ptr<SourceImage> image;
};

TEST_F(KanvoPlanTest, DumpsTheSevenStagesOfAnUnchangedBuffer)
{
    const PlanRun run = RunPlan((folder / "picture.bmp").string(), folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty());
    EXPECT_TRUE(JsonChecker(run.out).Valid());
    EXPECT_EQ(run.out.rfind("{\n  \"source\": {\"width\": 256, \"height\": 256},", 0), 0u);
    std::size_t at = 0;
    for (const char* kind :
         {"\"kind\": \"contour\", \"n\": 2", "\"kind\": \"contour\", \"n\": 3",
          "\"kind\": \"fill\", \"depth\": 3, \"jitter\": true", "\"kind\": \"fill\", \"depth\": 6, \"jitter\": false",
          "\"kind\": \"dab\", \"n\": 6", "\"kind\": \"pause\", \"steps\": 15000", "\"kind\": \"wipe\""}) {
        // Going on from the last match makes the order of the stages count, not just their
        // presence.
        at = run.out.find(kind, at);
        ASSERT_NE(at, std::string::npos) << kind;
    }
    // A 256 x 256 picture reaches the buffer unchanged, so the tool's dump is the
    // dump of that buffer.
    EXPECT_TRUE(run.out == InProcessDump());
}

TEST_F(KanvoPlanTest, OptionsSetQualityAndPause)
{
    const PlanRun run = RunPlan("--high-quality --duration 2 --speed 10 " + (folder / "picture.bmp").string(), folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"kind\": \"dab\", \"n\": 9"), std::string::npos);
    // Both pauses fit 60 x speed x duration: 60 x 10 x 2 = 1200 here, 60 x 50 x 5 = 15000 with the
    // defaults.
    EXPECT_NE(run.out.find("\"kind\": \"pause\", \"steps\": 1200"), std::string::npos);
}

TEST_F(KanvoPlanTest, UnloadablePictureExitsOneWithOneLine)
{
    std::ofstream(folder / "text.png") << "not a picture\n";
    for (const std::string name : {"missing.jpg", "text.png"}) {
        const PlanRun run = RunPlan((folder / name).string(), folder);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_TRUE(run.out.empty());
        ASSERT_FALSE(run.err.empty());
        // The first newline is also the last character, so there is exactly one line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
    }
    // A bad or missing argument gives status 2; status 1 is for a picture that cannot be loaded.
    EXPECT_EQ(RunPlan("--speed fast " + (folder / "picture.bmp").string(), folder).status, 2);
    EXPECT_EQ(RunPlan("", folder).status, 2);
}

}  // namespace
}  // namespace kanvo
