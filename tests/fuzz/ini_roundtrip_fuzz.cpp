// Parses any bytes as an INI profile, writes the seven settings keys into it, and
// parses the result again: the values written read back, and every other line of
// the original is still there, unchanged and in its order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/ini_profile.h"
#include "tests/fuzz/ini_roundtrip_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kanvo;
    using namespace kanvo::fuzz;
    const std::string_view original(reinterpret_cast<const char*>(data), size);
    IniProfile profile;
    try {
        profile = IniProfile::Parse(original);
    } catch (const ResultError& e) {
        if (e.code() != kInvalidData) {
            Fail("Parse failed with an unexpected code");
        }
        return 0;  // UTF-16 of an odd number of bytes, refused as a whole
    }
    if (profile.Text() != original) {
        Fail("Text() of an untouched profile differs from its bytes");
    }
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        // UTF-16: the values written read back and the file keeps its encoding;
        // the line-by-line check below is for bytes that are the text itself.
        for (int k = 0; k < kSettingsKeyCount; ++k) {
            profile.SetString(kSettingsKeys[k].section, kSettingsKeys[k].key, std::to_string(k + 10));
        }
        const std::string rewritten = profile.Text();
        if (rewritten.compare(0, 2, original.substr(0, 2)) != 0 || rewritten.size() % 2 != 0) {
            Fail("a rewrite changed the UTF-16 encoding");
        }
        const IniProfile again = IniProfile::Parse(rewritten);
        for (int k = 0; k < kSettingsKeyCount; ++k) {
            if (again.GetInt(kSettingsKeys[k].section, kSettingsKeys[k].key, 0) != k + 10) {
                Fail("a value written into UTF-16 text does not read back");
            }
        }
        if (again.Text() != rewritten) {
            Fail("a second parse changed the UTF-16 text");
        }
        return 0;
    }

    // Reading never fails and answers the same as a fresh parse would.
    bool present[kSettingsKeyCount];
    bool sectionPresent[kSettingsKeyCount];
    for (int k = 0; k < kSettingsKeyCount; ++k) {
        present[k] = profile.Find(kSettingsKeys[k].section, kSettingsKeys[k].key, nullptr);
        sectionPresent[k] = false;
        for (int other = 0; other < kSettingsKeyCount; ++other) {
            if (std::string_view(kSettingsKeys[other].section) == kSettingsKeys[k].section &&
                profile.Find(kSettingsKeys[other].section, kSettingsKeys[other].key, nullptr)) {
                sectionPresent[k] = true;
            }
        }
        (void)profile.GetInt(kSettingsKeys[k].section, kSettingsKeys[k].key, 0);
    }
    // A section can be present without any of its keys: write a probe key into a
    // copy and count the lines it adds (one, or two with a new header).
    // (A byte-order mark alone counts as no line.)
    const auto countLines = [](std::string_view text) {
        return SplitLines(text.substr(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0)).size();
    };
    const std::size_t lineCount = countLines(original);
    for (int k = 0; k < kSettingsKeyCount; ++k) {
        if (!sectionPresent[k]) {
            IniProfile probe = profile;
            probe.SetString(kSettingsKeys[k].section, "\x01probe", "");
            sectionPresent[k] = countLines(probe.Text()) == lineCount + 1;
        }
    }

    const std::uint32_t seed = size == 0 ? 0u : data[0] * 65599u + data[size - 1] * 31u + size;
    const std::vector<std::string> values = UniqueValues(original, seed);
    for (int k = 0; k < kSettingsKeyCount; ++k) {
        profile.SetString(kSettingsKeys[k].section, kSettingsKeys[k].key, values[k]);
    }
    const std::string rewritten = profile.Text();
    CheckRewrite(original, present, sectionPresent, values, rewritten);

    const IniProfile again = IniProfile::Parse(rewritten);
    for (int k = 0; k < kSettingsKeyCount; ++k) {
        if (again.GetString(kSettingsKeys[k].section, kSettingsKeys[k].key, "") != values[k] ||
            again.GetInt(kSettingsKeys[k].section, kSettingsKeys[k].key, 0) != std::stoi(values[k])) {
            Fail("a written value does not read back");
        }
    }
    if (again.Text() != rewritten) {
        Fail("a second parse changed the text");
    }
    return 0;
}
