/*
 * Two table-driven tests pin how a start of the saver is read. The first passes an argument list
 * and the text of an environment variable to ParseRunArguments and compares the mode, parent
 * window and flags of the returned request, and whether it carries a warning. The second feeds
 * single strings to ParseWindowId, where 0 stands for any text that gives no window.
 */
#include <gtest/gtest.h>

#include "shell/arguments.h"

namespace kanvo {
namespace {

// One start and the request expected from it. The rows fill the fields by position, so a new field
// belongs at the end or every row changes.
struct ArgumentCase {
    std::vector<std::string> arguments;
    std::string xscreensaverWindow;
    RunMode mode;
    WindowHandle parent;
    // Expected true just for a /c whose parent comes out as 0, as in "/c:x"; a start without
    // arguments also configures, but expects false.
    bool parentIsForeground;
    bool hosted;
};

TEST(ArgumentsTest, TableOfStarts)
{
    // Slash and dash forms are separate: "/s" runs full screen, "-s" falls back to configuration.
    // Numbers after /p may have a tail ("12ab" gives 12), which ParseWindowId refuses. An explicit
    // -window-id wins over the environment, and without a usable number it stays hosted with
    // parent 0.
    const ArgumentCase cases[] = {
        {{"/s"}, "", RunMode::kFullScreen, 0, false, false},
        {{"/S"}, "", RunMode::kFullScreen, 0, false, false},
        {{"/saver", "extra"}, "", RunMode::kFullScreen, 0, false, false},
        {{"-s"}, "", RunMode::kConfiguration, 0, false, false},
        {{"/p", "1234"}, "", RunMode::kPreview, 1234, false, false},
        {{"/P1234"}, "", RunMode::kPreview, 1234, false, false},
        {{"/p"}, "", RunMode::kPreview, 0, false, false},
        {{"/p", "12ab"}, "", RunMode::kPreview, 12, false, false},
        {{"/p", "99999999999"}, "", RunMode::kPreview, 0, false, false},  // past 32 bits: no window
        {{"/p:1234"}, "", RunMode::kPreview, 1234, false, false},
        {{"/p:", "1234"}, "", RunMode::kPreview, 0, false, false},  // the number follows the colon at once
        {{"/c:123"}, "", RunMode::kConfiguration, 123, false, false},
        {{"/c", "123"}, "", RunMode::kConfiguration, 123, false, false},
        {{"/c:0"}, "", RunMode::kConfiguration, 0, true, false},
        {{"/c:x"}, "", RunMode::kConfiguration, 0, true, false},
        {{"/C"}, "", RunMode::kConfiguration, 0, true, false},
        {{}, "", RunMode::kConfiguration, 0, false, false},
        {{""}, "", RunMode::kConfiguration, 0, false, false},
        {{"/x"}, "", RunMode::kConfiguration, 0, false, false},
        {{"/"}, "", RunMode::kConfiguration, 0, false, false},
        {{"s"}, "", RunMode::kConfiguration, 0, false, false},
        {{"-root"}, "", RunMode::kPreview, kRootWindowParent, false, true},
        {{"--root"}, "0x600001", RunMode::kPreview, 0x600001, false, true},
        {{"-root"}, "6291457", RunMode::kPreview, 6291457, false, true},
        {{"-root"}, "junk", RunMode::kPreview, kRootWindowParent, false, true},  // with a warning
        {{"-root"}, "0", RunMode::kPreview, kRootWindowParent, false, true},
        {{"-window-id", "0x1a00003"}, "", RunMode::kPreview, 0x1a00003, false, true},
        {{"--window-id", "27262979"}, "0x999", RunMode::kPreview, 27262979, false, true},
        {{"-window-id"}, "", RunMode::kPreview, 0, false, true},
        {{"-window-id", "0x"}, "", RunMode::kPreview, 0, false, true},
        {{"-fps", "--root"}, "", RunMode::kPreview, kRootWindowParent, false, true},
    };
    for (const ArgumentCase& c : cases) {
        std::string label;
        // Brackets keep an empty argument visible: {""} is traced as "[]", an empty list as
        // nothing.
        for (const auto& a : c.arguments) label += "[" + a + "]";
        SCOPED_TRACE(label + " env=" + c.xscreensaverWindow);
        const RunRequest request = ParseRunArguments(c.arguments, c.xscreensaverWindow);
        EXPECT_EQ(request.mode, c.mode);
        EXPECT_EQ(request.parent, c.parent);
        EXPECT_EQ(request.parentIsForeground, c.parentIsForeground);
        EXPECT_EQ(request.hosted, c.hosted);
        // Only a value of XSCREENSAVER_WINDOW that names no window is worth a line.
        const bool badWindow = c.arguments.size() == 1 && c.arguments[0] == "-root" &&
            (c.xscreensaverWindow == "junk" || c.xscreensaverWindow == "0");
        // Checked in both directions, so a stray warning fails too. badWindow matches literal
        // values: a new row with another unusable one must be added there.
        EXPECT_EQ(!request.warning.empty(), badWindow) << request.warning;
    }
}

TEST(ArgumentsTest, WindowIds)
{
    // The limit is 32 bits: 0xffffffff passes, while one more, 4294967296 in either base, gives 0
    // instead of wrapping.
    const std::pair<const char*, WindowHandle> cases[] = {
        {"0x1a00003", 0x1a00003},
        {"0X1A00003", 0x1a00003},
        {"1234", 1234},
        {"0", 0},
        {"", 0},
        {"12x", 0},
        {"-5", 0},
        {"0xffffffff", 0xffffffffu},
        {"0x100000000", 0},
        {"4294967296", 0},
        {" 12", 0},
        {"0xg", 0},
    };
    for (const auto& [text, id] : cases) {
        EXPECT_EQ(ParseWindowId(text), id) << text;
    }
}

}  // namespace
}  // namespace kanvo
