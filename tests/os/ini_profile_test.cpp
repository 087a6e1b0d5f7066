#include "os/ini_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/utf16.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { path = (folder / "kanvo.ini").string(); }

    void WriteText(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string ReadText(const std::string& file) const { return test::ReadFile(file); }
    std::vector<std::string> Entries() const { return temp.Entries(); }

    test::TempDir temp{"kanvo-ini"};
    const fs::path& folder = temp.Path();
    std::string path;
};

TEST(IniProfileTest, IntegerReaderTable)
{
    struct Case {
        const char* line;  // the key's line in [S], or nullptr for no key
        std::int32_t expected;
    };
    const Case cases[] = {
        {"k= -12abc", -12},
        {"k=+7", 7},
        {"k=", 99},  // present but empty: the default, as the system's reader gives
        {nullptr, 99},
        {"k=abc", 0},   // present and not a number: 0
        {"k=0x10", 0},  // decimal only
        {"k=  42  ", 42},
        {"k=\"17\"", 17},  // quotes come off before the conversion
        {"k=2147483647", 2147483647},
        {"k=-2147483648", INT32_MIN},
        {"k=2147483648", INT32_MAX},
        {"k=99999999999999999999999999", INT32_MAX},
        {"k=-99999999999999999999999999", INT32_MIN},
        {"k=007", 7},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("[S]\n") + (c.line ? c.line : "other=1") + "\n";
        EXPECT_EQ(IniProfile::Parse(text).GetInt("S", "k", 99), c.expected) << (c.line ? c.line : "(absent)");
    }
}

TEST(IniProfileTest, NameMatchingTable)
{
    const std::string text = "orphan=before any section\n"
                             "[ Screen ]\n"
                             "  WIDTH  =  800  \n"
                             "; Height=1\n"
                             "Height\n"
                             "quoted='a b'\n"
                             "Width = 2\n"
                             "half=\"x\n"
                             "[screen]\n"
                             "Height=600\n"
                             "width=1\n"
                             "[Other]trailing text\n"
                             "Width=5\n";
    const IniProfile profile = IniProfile::Parse(text);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;  // nullptr: absent
    };
    const Case cases[] = {
        {"screen", "width", "800"},
        {"SCREEN", "Width", "800"},  // the first matching key of the first section,
                                     // not the later one in it nor in the second
        {" Screen ", " width ", "800"},
        {"Screen", "Height", nullptr},  // a comment and a line without '=' are no keys
        {"Screen", "quoted", "a b"},
        {"Screen", "half", "\"x"},  // quotes come off only in matching pairs
        {"Screen", "orphan", nullptr},
        {"Other", "width", "5"},
        {"Missing", "Width", nullptr},
    };
    for (const Case& c : cases) {
        std::string value;
        const bool found = profile.Find(c.section, c.key, &value);
        EXPECT_EQ(found, c.expected != nullptr) << c.section << "/" << c.key;
        if (found && c.expected) {
            EXPECT_EQ(value, c.expected) << c.section << "/" << c.key;
        }
    }
    // The string reader's default loses its trailing blanks; a present empty key
    // gives the empty string, not the default.
    EXPECT_EQ(profile.GetString("Missing", "k", "dflt  "), "dflt");
    EXPECT_EQ(IniProfile::Parse("[S]\nk=\n").GetString("S", "k", "dflt"), "");
}

// The same file in each of the four encodings reads the same, and a write keeps
// the encoding: BOM, line-end style and every untouched byte.
// UTF-8 text in one of the encodings a profile file may have.
std::string Encoded(const std::string& utf8, const std::string& encoding)
{
    if (encoding == "UTF-8") return utf8;
    if (encoding == "UTF-8 with BOM") return "\xEF\xBB\xBF" + utf8;
    const bool little = encoding == "UTF-16LE";
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : Utf16FromUtf8(utf8)) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

TEST(IniProfileTest, EncodingsReadAndWriteAlike)
{
    // A Japanese comment and value, and a character past U+FFFF (a surrogate pair
    // in UTF-16), read and kept in every encoding.
    const std::string body[] = {"; \xE8\xA8\xAD\xE5\xAE\x9A \xF0\x9F\x8E\xA8",
                                "[Screen]",
                                "Width=800",
                                "",
                                "[Kanvo]",
                                "Speed=50",
                                "Name=\xE5\x86\x99\xE7\x9C\x9F"};
    const std::string expected[] = {body[0],   "[Screen]", "Width=1024", "Height=768", "",
                                    "[Kanvo]", "Speed=50", body[6],      "[Load]",     "First=1"};
    for (const char* encoding : {"UTF-8", "UTF-8 with BOM", "UTF-16LE", "UTF-16BE"}) {
        for (const char* newline : {"\n", "\r\n"}) {
            std::string text;
            for (const std::string& line : body) {
                text += line + newline;
            }
            const std::string bytes = Encoded(text, encoding);
            IniProfile profile = IniProfile::Parse(bytes);
            EXPECT_EQ(profile.Text(), bytes) << encoding;
            EXPECT_EQ(profile.GetInt("screen", "width", 0), 800) << encoding;
            EXPECT_EQ(profile.GetString("KANVO", "speed", ""), "50");
            EXPECT_EQ(profile.GetString("Kanvo", "Name", ""), "\xE5\x86\x99\xE7\x9C\x9F") << encoding;

            profile.SetString("Screen", "Width", "1024");
            profile.SetString("Screen", "Height", "768");
            profile.SetString("Load", "First", "1");
            std::string want;
            for (const std::string& line : expected) {
                want += line + newline;
            }
            EXPECT_EQ(profile.Text(), Encoded(want, encoding)) << encoding << ", CRLF " << (newline[0] == '\r');
            EXPECT_EQ(IniProfile::Parse(profile.Text()).GetInt("Load", "First", 0), 1) << encoding;
        }
    }
    // A UTF-16 file holds UTF-8 text only: a value that is not is refused.
    IniProfile wide = IniProfile::Parse(Encoded("[S]\r\n", "UTF-16LE"));
    EXPECT_THROW(wide.SetString("S", "k", "\xFF"), ResultError);
    EXPECT_EQ(wide.Text(), Encoded("[S]\r\n", "UTF-16LE"));
}

TEST(IniProfileTest, WriteChangesOnlyItsOwnLine)
{
    // Mixed line ends, spacing, a key spelled differently, a last line without a
    // line end: everything but the one value stays byte for byte.
    IniProfile profile = IniProfile::Parse("[finish]\r\n"
                                           "  ZOOM = 0 \r\n"
                                           "other=keep  \n"
                                           "\n"
                                           "; about load\n"
                                           "[Load]\n"
                                           "First=0");
    profile.SetString("Finish", "Zoom", "1");
    profile.SetString("Finish", "HighQuality", "0");
    profile.SetString("Load", "Extra", "x");
    EXPECT_EQ(profile.Text(),
              "[finish]\r\n"
              "  ZOOM = 1\r\n"
              "other=keep  \n"
              "HighQuality=0\r\n"
              "\n"
              "; about load\n"
              "[Load]\n"
              "First=0\r\n"
              "Extra=x\r\n");
    // An empty file gets CRLF lines and no BOM.
    IniProfile empty;
    empty.SetString("Screen", "Width", "1");
    EXPECT_EQ(empty.Text(), "[Screen]\r\nWidth=1\r\n");
}

TEST(IniProfileTest, MalformedInputIsRefused)
{
    IniProfile profile;
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } bad[] = {
        {"", "k", "v"},    {"a]b", "k", "v"}, {"S\n", "k", "v"},        {"S", "", "v"},
        {"S", "a=b", "v"}, {"S", ";k", "v"},  {"S", "k", "two\nlines"}, {"S", "k", "cr\r"},
    };
    for (const auto& c : bad) {
        try {
            profile.SetString(c.section, c.key, c.value);
            ADD_FAILURE() << "accepted " << c.section << "/" << c.key;
        } catch (const ResultError& e) {
            EXPECT_EQ(e.code(), kInvalidArg);
        }
    }
    EXPECT_EQ(profile.Text(), "");
    // UTF-16 of an odd number of bytes, little- or big-endian.
    for (const std::string& odd : {std::string("\xFF\xFE[\0S\0]", 7), std::string("\xFE\xFF\0[\0S\0", 7)}) {
        try {
            IniProfile::Parse(odd);
            ADD_FAILURE() << "odd UTF-16 accepted";
        } catch (const ResultError& e) {
            EXPECT_EQ(e.code(), kInvalidData);
            EXPECT_NE(std::string(e.what()).find("odd number of bytes"), std::string::npos) << e.what();
        }
    }
}

TEST_F(IniFileTest, ProfileCallsCreateReadAndKeepTheFile)
{
    EXPECT_EQ(ReadProfileInt("S", "k", 3, path), 3);
    EXPECT_EQ(ReadProfileString("S", "k", "d", path), "d");
    EXPECT_FALSE(fs::exists(path));

    ASSERT_EQ(WriteProfileString("S", "k", "12", path), kOk);
    EXPECT_EQ(ReadText(path), "[S]\r\nk=12\r\n");
    EXPECT_EQ(ReadProfileInt("s", "K", 3, path), 12);

    // Permission bits survive the replacement.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(WriteProfileString("S", "j", "x", path), kOk);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ReadText(path), "[S]\r\nk=12\r\nj=x\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"kanvo.ini"});
}

TEST_F(IniFileTest, WriteGoesThroughASymbolicLink)
{
    const std::string target = (folder / "real.ini").string();
    WriteText(target, "[S]\nk=1\n");
    fs::create_symlink("real.ini", path);
    ASSERT_EQ(WriteProfileString("S", "k", "2", path), kOk);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(ReadText(target), "[S]\nk=2\n");
}

TEST_F(IniFileTest, FailedRenameLeavesOldFileAndNoTemporary)
{
    const std::string old = "; mine\r\n[S]\r\nk=1\r\n";
    WriteText(path, old);
    const RenameFunction failing = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(WriteProfileString("S", "k", "2", path, {.rename = failing}), kFail);
    EXPECT_EQ(ReadText(path), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"kanvo.ini"});
}

TEST_F(IniFileTest, UnreadableOrMissingPlacesGiveDefaultsAndErrors)
{
    // A folder where the file should be: read as absent, never replaced.
    fs::create_directory(path);
    EXPECT_EQ(ReadProfileInt("S", "k", 4, path), 4);
    EXPECT_EQ(WriteProfileString("S", "k", "1", path), kAccessDenied);
    EXPECT_TRUE(fs::is_directory(path));

    // A file in a folder that does not exist cannot be written.
    const std::string nowhere = (folder / "missing" / "x.ini").string();
    EXPECT_EQ(WriteProfileString("S", "k", "1", nowhere), kFileNotFound);

    // A UTF-16 file cut off in a character is not rewritten as if it were empty.
    const std::string wide = (folder / "wide.ini").string();
    const std::string utf16("\xFF\xFE[\0S\0]", 7);
    WriteText(wide, utf16);
    EXPECT_EQ(WriteProfileString("S", "k", "1", wide), kInvalidData);
    EXPECT_EQ(ReadText(wide), utf16);
    try {
        IniProfile::ReadFile(wide);
        ADD_FAILURE() << "odd UTF-16 file accepted";
    } catch (const ResultError& e) {
        EXPECT_NE(std::string(e.what()).find(wide), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace kanvo
