// Text: finding the Japanese face through fontconfig, its failures, opening faces,
// UTF-8 decoding and the glyph atlas.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/ui/ui_fixture.h"
#include "ui/config_dialog.h"
#include "ui/text.h"

namespace kanvo {
namespace {

// Follows text from a family name down to pixels: a match call fills a FontFile, Font::Open turns
// that into a Font bound to a GlyphAtlas, and Layout returns glyphs whose texels lie in that
// atlas. The tests share no state, so they can run in any order. Failures are checked by result
// code and by words in the message. The outcome depends on the machine: a Japanese face must be
// installed, and the DejaVu fonts must be in the folder named below.
TEST(TextTest, Utf8DecodesEveryLengthAndReplacesMalformedBytesOneAtATime)
{
    struct Case {
        const char* what;
        std::string text;
        char32_t code;
        // Bytes consumed by one call that starts at position 0.
        std::size_t length;
    };
    // A malformed sequence costs one byte, however long its lead byte claims it is: "\xE7\x94"
    // gives U+FFFD and moves to 1, leaving \x94 for the next call. The 'z' is no hex digit, so it
    // ends the escape before it.
    const Case cases[] = {
        {"ASCII", "A", U'A', 1},
        {"two bytes", "\xC3\xA9", U'\u00E9', 2},
        {"three bytes", "画", U'\u753B', 3},
        {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"lone continuation", "\x80z", 0xFFFD, 1},
        {"overlong", "\xC0\xAF", 0xFFFD, 1},
        {"truncated", "\xE7\x94", 0xFFFD, 1},
        {"broken continuation", "\xE7\x94z", 0xFFFD, 1},
        {"surrogate", "\xED\xA0\x80", 0xFFFD, 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 1},
        {"invalid lead", "\xFF", 0xFFFD, 1},
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        EXPECT_EQ(NextCodePoint(c.text, &pos), c.code) << c.what;
        EXPECT_EQ(pos, c.length) << c.what;
    }
}

TEST(TextTest, TheSystemsJapaneseFaceIsFoundForTheDialogsFamily)
{
    FontFile file;
    std::string error;
    ASSERT_EQ(MatchJapaneseFont(kConfigDialogFont, &file, &error), kOk) << error;
    EXPECT_TRUE(std::filesystem::exists(file.path)) << file.path;
    // DejaVu Sans has no Japanese glyphs, so getting it would mean that a plain fallback was
    // accepted as a match.
    EXPECT_NE(file.family, "DejaVu Sans");
}

// A fontconfig configuration that knows only the fonts of `fontDir`.
std::string WriteFontConfig(const test::TempDir& dir, const std::string& fontDir)
{
    // The name is fixed, so a second call with the same `dir` overwrites the first configuration.
    const std::string path = dir.File("fonts.conf");
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is returned. The cache goes into the temporary folder too, away from the user's own.
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << fontDir << "</dir>\n  <cachedir>"
                        << dir.File("cache") << "</cachedir>\n</fontconfig>\n";
    return path;
}

TEST(TextTest, NoFontOrNoJapaneseFontIsAClearError)
{
    test::TempDir dir;
    std::filesystem::create_directory(dir.File("empty"));
    struct Case {
        const char* what;
        std::string fontDir;
        const char* says;
    };
    const Case cases[] = {
        {"no fonts at all", dir.File("empty"), "no font installed"},
        {"only a Latin face", "/usr/share/fonts/truetype/dejavu", "has no Japanese glyphs"},
    };
    for (const Case& c : cases) {
        FontFile file;
        std::string error;
        EXPECT_EQ(MatchJapaneseFont(kConfigDialogFont, &file, &error, WriteFontConfig(dir, c.fontDir)), kFileNotFound)
            << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        // The family is spelled out here, so this line must change together with
        // kConfigDialogFont.
        EXPECT_NE(error.find("\"MS UI Gothic\""), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("fonts-ipafont-gothic"), std::string::npos) << c.what << ": " << error;
        // A failed match must leave the caller's FontFile without a path, even where a Latin face
        // was found.
        EXPECT_TRUE(file.path.empty()) << c.what;
    }
}

// The face for the line that says the Japanese one is missing: any with Latin
// letters, a clear error where there is none at all.
TEST(TextTest, AnyFaceWithLatinLettersWhereTheJapaneseOneIsMissing)
{
    test::TempDir dir;
    std::filesystem::create_directory(dir.File("empty"));
    FontFile file;
    std::string error;
    ASSERT_EQ(MatchAnyFont(&file, &error, WriteFontConfig(dir, "/usr/share/fonts/truetype/dejavu")), kOk) << error;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(file.path.rfind("/usr/share/fonts/truetype/dejavu/", 0), 0u) << file.path;
    EXPECT_NE(file.family.find("DejaVu"), std::string::npos) << file.family;
    GlyphAtlas atlas;
    std::unique_ptr<Font> font;
    ASSERT_EQ(Font::Open(file, 14, &atlas, &font, &error), kOk) << error;
    EXPECT_GT(font->Layout("Esc").width, 0);

    // `file` still holds the DejaVu match here, so only the code and the message are checked.
    EXPECT_EQ(MatchAnyFont(&file, &error, WriteFontConfig(dir, dir.File("empty"))), kFileNotFound);
    EXPECT_NE(error.find("no font installed"), std::string::npos) << error;
}

TEST(TextTest, AFileThatIsNoFontIsRefusedWithItsName)
{
    test::TempDir dir;
    const std::string junk = dir.File("junk.ttf");
    std::ofstream(junk) << "not a font at all";
    struct Case {
        std::string path;
        HRESULT code;
    };
    // An existing file with unusable content and an absent file must give different codes.
    for (const Case& c : {Case{junk, kInvalidData}, Case{dir.File("missing.ttf"), kFileNotFound}}) {
        GlyphAtlas atlas;
        std::unique_ptr<Font> font;
        std::string error;
        EXPECT_EQ(Font::Open({c.path, 0, "Junk"}, 12, &atlas, &font, &error), c.code) << c.path;
        EXPECT_EQ(font, nullptr);
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
}

TEST(TextTest, GlyphsAreRasterisedOnceIntoTheAtlas)
{
    FontFile file;
    std::string error;
    ASSERT_EQ(MatchJapaneseFont(kConfigDialogFont, &file, &error), kOk) << error;
    GlyphAtlas atlas;
    std::unique_ptr<Font> font;
    ASSERT_EQ(Font::Open(file, 12, &atlas, &font, &error), kOk) << error;
    EXPECT_EQ(font->PixelHeight(), 12);
    EXPECT_GE(font->LineHeight(), 12);

    const TextRun run = font->Layout("先に読み込む(低スペック)");
    // One glyph for each of the 13 characters, the two parentheses included.
    ASSERT_EQ(run.glyphs.size(), 13u);
    // More than 78 pixels, an average advance above half the 12-pixel height.
    EXPECT_GT(run.width, 13 * 6);
    for (const PlacedGlyph& g : run.glyphs) {
        // Inside the line box, and inked in the atlas.
        EXPECT_GE(g.y, 0);
        EXPECT_LE(g.y + g.height, font->LineHeight());
        unsigned ink = 0;
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                // The top byte of a texel is its coverage; rows are kAtlasSize texels apart.
                ink = std::max(ink, atlas.Texels()[(g.atlasY + y) * kAtlasSize + g.atlasX + x] >> 24);
            }
        }
        EXPECT_GT(ink, 128u);
    }
    // Cleared by hand, so that a later true can come only from a Layout call after this point.
    atlas.dirty = false;
    const TextRun again = font->Layout("読み込む");
    EXPECT_FALSE(atlas.dirty);  // every glyph was there already
    // 読 is the third character of the first text, hence index 2 there and 0 here.
    EXPECT_EQ(again.glyphs[0].atlasX, run.glyphs[2].atlasX);
    font->Layout("秒");
    EXPECT_TRUE(atlas.dirty);
    // The white block that untextured shapes sample.
    EXPECT_EQ(atlas.Texels()[2 * kAtlasSize + 2], 0xFFFFFFFFu);
}

TEST(TextTest, AMissingFontCostsOnlyTheDrawing)
{
    test::RecordingPresenter presenter;
    // This finder stands in for the system's lookup and fails for each family, so the test does
    // not depend on installed fonts.
    DialogResourceManager manager([](const std::string& family, FontFile*, std::string* error) {
        *error = "no font for \"" + family + "\"";
        return kFileNotFound;
    });
    manager.OnCreateDevice(&presenter);
    CSettings settings{std::string()};
    settings.SetDefaults();
    auto config = CreateConfigDialog({{800, 600, 60, 1}});
    EXPECT_EQ(config->Build(&settings, &manager), kFileNotFound);
    EXPECT_EQ(manager.FontResult(), kFileNotFound);
    EXPECT_EQ(manager.FontError(), "no font for \"MS UI Gothic\"");
    EXPECT_EQ(config->GetDialog().Render(presenter), kFileNotFound);
    EXPECT_TRUE(presenter.triangleVertices.empty());
    // The controls exist and still edit the settings.
    EXPECT_EQ(config->GetDialog().Controls().size(), 22u);
    config->GetDialog().GetSlider(IDC_SPEED)->SetValue(3);
    // The event is passed in by hand, as the dialog's callback would deliver it; slider position 3
    // then becomes a Speed of 15.
    config->OnGUIEvent(kEventSliderValueChanged, IDC_SPEED, nullptr);
    EXPECT_EQ(settings.Speed, 15);
}

}  // namespace
}  // namespace kanvo
