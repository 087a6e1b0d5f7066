// The dialog font found in a fonts folder, as on Windows.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "ui/text.h"

namespace kanvo {
namespace {

// A Japanese Gothic face, copied into a test's fonts folder: under Wine the
// build machine's own file (fonts-ipafont-gothic), through Wine's Z: drive.
const char* const kJapaneseFace = "Z:\\usr\\share\\fonts\\opentype\\ipafont-gothic\\ipag.ttf";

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

}  // namespace
}  // namespace kanvo
