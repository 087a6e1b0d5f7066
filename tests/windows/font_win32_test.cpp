// The dialog font found in a fonts folder and among the fonts the system lists,
// as on Windows, and a face with Latin letters for the line that says the
// Japanese one is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tests/support/temp_dir.h"
#include "ui/text.h"
#include "ui/win32/system_fonts.h"

namespace kanvo {
namespace {

// A Japanese Gothic face, copied into a test's fonts folder: under Wine the
// build machine's own file (fonts-ipafont-gothic), through Wine's Z: drive.
const char* const kJapaneseFace = "Z:\\usr\\share\\fonts\\opentype\\ipafont-gothic\\ipag.ttf";
// A face with Latin letters only (fonts-dejavu-core).
const char* const kLatinFace = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == Lower(end);
}

TEST(Win32FontTest, BestJapaneseFaceWithoutTheFamilyAndAClearErrorWithoutAny)
{
    if (!std::filesystem::exists(kJapaneseFace)) {
        FAIL() << "the test needs " << kJapaneseFace << " (fonts-ipafont-gothic)";
    }
    const test::TempDir fonts;
    FontFile file;
    std::string error;
    EXPECT_EQ(MatchJapaneseFont("MS UI Gothic", &file, &error, fonts.Path().string()), kFileNotFound);
    EXPECT_NE(error.find("no Japanese font installed"), std::string::npos) << error;
    EXPECT_NE(error.find(fonts.Path().string()), std::string::npos) << error;

    std::filesystem::copy_file(kJapaneseFace, fonts.Path() / "ipag.ttf");
    error.clear();
    ASSERT_EQ(MatchJapaneseFont("MS UI Gothic", &file, &error, fonts.Path().string()), kOk) << error;
    EXPECT_EQ(file.family, "IPAGothic");
    EXPECT_EQ(file.index, 0);
    EXPECT_EQ(file.path, fonts.File("ipag.ttf"));
    // Asked by its own name, the same face.
    ASSERT_EQ(MatchJapaneseFont("IPAGothic", &file, &error, fonts.Path().string()), kOk) << error;
    EXPECT_EQ(file.family, "IPAGothic");
}

// Under Wine the system lists the build machine's fonts (Z:\usr\share\fonts) in
// the registry's Fonts key, and GDI has IPAGothic and IPAPGothic for Japanese;
// the test prefix's fonts folder holds ipag.ttf (IPAGothic) only. (Wine's
// processes rewrite the key's IPAGothic entry as they start, since that face is
// in both places, so only IPAPGothic's is looked at.)
TEST(Win32FontTest, TheSystemsFontListIsAskedForTheFamilyAndForJapaneseFaces)
{
    if (!std::filesystem::exists(kJapaneseFace)) {
        FAIL() << "the test needs " << kJapaneseFace << " (fonts-ipafont-gothic)";
    }
    // The family asked for by name: its listed file first, in any letter case.
    const std::vector<std::string> named = SystemJapaneseFontFiles("ipapgothic");
    ASSERT_FALSE(named.empty());
    EXPECT_TRUE(EndsWith(named.front(), "\\ipagp.ttf")) << named.front();
    // A family the system does not have: the files of the families GDI knows for
    // Japanese, each once, and no face without Japanese.
    const std::vector<std::string> japanese = SystemJapaneseFontFiles("MS UI Gothic");
    std::string listed;
    for (const std::string& f : japanese) listed += f + "; ";
    const auto count = [&](const std::string& end) {
        return std::count_if(japanese.begin(), japanese.end(), [&](const std::string& f) { return EndsWith(f, end); });
    };
    EXPECT_EQ(count("\\ipagp.ttf"), 1) << listed;
    EXPECT_EQ(count("\\DejaVuSans.ttf"), 0) << listed;

    // So the face of a family that is not in the fonts folder is found where the
    // system keeps it (the fonts folder alone would give IPAGothic).
    FontFile file;
    std::string error;
    ASSERT_EQ(MatchJapaneseFont("IPAPGothic", &file, &error), kOk) << error;
    EXPECT_EQ(file.family, "IPAPGothic");
    EXPECT_TRUE(EndsWith(file.path, "\\ipagp.ttf")) << file.path;
    // And a family nobody has: still a Japanese face.
    ASSERT_EQ(MatchJapaneseFont("No Such Gothic", &file, &error), kOk) << error;
    EXPECT_TRUE(file.family == "IPAGothic" || file.family == "IPAPGothic") << file.family;
}

TEST(Win32FontTest, AnyFaceWithLatinLettersForTheMissingFontLine)
{
    if (!std::filesystem::exists(kLatinFace)) {
        FAIL() << "the test needs " << kLatinFace << " (fonts-dejavu-core)";
    }
    const test::TempDir fonts;
    FontFile file;
    std::string error;
    EXPECT_EQ(MatchAnyFont(&file, &error, fonts.Path().string()), kFileNotFound);
    EXPECT_NE(error.find(fonts.Path().string()), std::string::npos) << error;
    // A Japanese face has Latin letters too; under a name of the usual list.
    std::filesystem::copy_file(kLatinFace, fonts.Path() / "tahoma.ttf");
    ASSERT_EQ(MatchAnyFont(&file, &error, fonts.Path().string()), kOk) << error;
    EXPECT_EQ(file.family, "DejaVu Sans");
    EXPECT_EQ(file.path, fonts.File("tahoma.ttf"));
    // The system's own: none of the usual files in Wine's fonts folder, so one
    // the registry lists.
    ASSERT_EQ(MatchAnyFont(&file, &error), kOk) << error;
    EXPECT_FALSE(file.family.empty());
    EXPECT_FALSE(SystemOutlineFontFiles().empty());
}

}  // namespace
}  // namespace kanvo
