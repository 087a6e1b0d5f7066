// The settings record over any file: the first bytes of the input choose the
// eight values, the rest is the INI file. Loading never fails; a save writes
// exactly what the profile writer makes of the file, or refuses and leaves it
// as it was; loading again gives the eight values saved.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "os/ini_profile.h"
#include "tests/fuzz/ini_roundtrip_check.h"

namespace {

// One folder for the whole run, removed at its end.
const std::string& IniPath()
{
    // The initializer runs once, on the first call, so later inputs reuse the same folder and
    // overwrite the same file.
    static const std::string path = [] {
        // Static so that the exit handler can use it without a capture. It is built before the
        // handler is registered and so destroyed after the handler has run. mkdtemp replaces the X
        // characters in place, which needs a writable buffer.
        static std::string folder = (std::filesystem::temp_directory_path() / "kanvo-fuzz-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            kanvo::fuzz::Fail("cannot make a temporary folder");
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return folder + "/Kanvo.ini";
    }();
    return path;
}

std::string ReadBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kanvo;
    using namespace kanvo::fuzz;
    // Four 32-bit numbers and one byte of flags, so the flags are data[16] and the INI text starts
    // at byte 17.
    constexpr std::size_t kValueBytes = 4 * 4 + 1;
    if (size < kValueBytes) {
        return 0;
    }
    std::int32_t numbers[4];
    // Copied rather than cast because the input may not be aligned for 32-bit reads. Any bit
    // pattern is accepted, negative numbers included.
    std::memcpy(numbers, data, sizeof numbers);
    const std::uint8_t flags = data[16];
    const std::string_view original(reinterpret_cast<const char*>(data) + kValueBytes, size - kValueBytes);

    const std::string& path = IniPath();
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the settings open it.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(original.data(), original.size());

    CSettings settings(path);
    const CSettings again(path);
    if (settings.Width != again.Width || settings.Speed != again.Speed || settings.Duration != again.Duration ||
        settings.Zoom != again.Zoom || settings.HighQuality != again.HighQuality || settings.First != again.First ||
        settings.Sharp != again.Sharp) {
        Fail("two loads of one file differ");
    }

    settings.Width = numbers[0];
    settings.Height = numbers[1];
    settings.Speed = numbers[2];
    settings.Duration = numbers[3];
    settings.Zoom = (flags & 1) != 0;
    settings.HighQuality = (flags & 2) != 0;
    settings.First = (flags & 4) != 0;
    settings.Sharp = (flags & 8) != 0;
    // Save has to return kOk even when the file is refused; the real outcome is read from
    // LastSaveResult below.
    if (settings.Save() != kOk) {
        Fail("Save reported a result");
    }

    // What the profile writer makes of the same bytes.
    std::string expected;
    HRESULT expectedResult = kOk;
    try {
        IniProfile profile = IniProfile::Parse(original);
        // Must follow the order of kSettingsKeys, since the loop pairs them by index. Flags of 5
        // give Zoom 1, HighQuality 0, First 1 and Sharp 0.
        const std::string values[kSettingsKeyCount] = {
            std::to_string(numbers[0]),       std::to_string(numbers[1]),       std::to_string(numbers[2]),
            std::to_string(numbers[3]),       std::to_string(flags & 1),        std::to_string((flags >> 1) & 1),
            std::to_string((flags >> 2) & 1), std::to_string((flags >> 3) & 1),
        };
        for (int k = 0; k < kSettingsKeyCount; ++k) {
            profile.SetString(kSettingsKeys[k].section, kSettingsKeys[k].key, values[k]);
        }
        expected = profile.Text();
        // The limit applies to the rewritten text, so a file that fitted before can be refused
        // once the values are added.
        if (expected.size() > kMaxIniFileBytes) {
            expectedResult = kInvalidData;
        }
    } catch (const ResultError& e) {
        // Parsing or writing may refuse the bytes; the save must then report this same code.
        expectedResult = e.code();
    }
    if (settings.LastSaveResult() != expectedResult) {
        Fail("the save's result is not the profile writer's");
    }
    const std::string written = ReadBytes(path);
    // Nothing is left to load back after a refusal, so the run ends once the file is seen to hold
    // its original bytes.
    if (Failed(expectedResult)) {
        if (written != original) {
            Fail("a refused save changed the file");
        }
        return 0;
    }
    if (written != expected) {
        Fail("the saved file is not what the profile writer makes");
    }
    // A fresh object is needed, because settings already holds these values in memory and would
    // match without reading the file.
    const CSettings reloaded(path);
    if (reloaded.Width != numbers[0] || reloaded.Height != numbers[1] || reloaded.Speed != numbers[2] ||
        reloaded.Duration != numbers[3] || reloaded.Zoom != ((flags & 1) != 0) ||
        reloaded.HighQuality != ((flags & 2) != 0) || reloaded.First != ((flags & 4) != 0) ||
        reloaded.Sharp != ((flags & 8) != 0)) {
        Fail("the saved values do not load back");
    }
    return 0;
}
