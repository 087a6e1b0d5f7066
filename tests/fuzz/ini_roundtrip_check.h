// Shared by the INI fuzz targets: the eight settings keys, and the check that a
// rewrite of a profile changed nothing but those keys' values and added nothing
// but their missing lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "os/ini_profile.h"

namespace kanvo::fuzz {

struct SettingsKey {
    const char* section;
    const char* key;
};

// In the order the settings' save writes them.
inline constexpr int kSettingsKeyCount = 8;
inline constexpr SettingsKey kSettingsKeys[kSettingsKeyCount] = {
    {"Screen", "Width"}, {"Screen", "Height"},      {"Kanvo", "Speed"}, {"Appreciation", "Duration"},
    {"Finish", "Zoom"},  {"Finish", "HighQuality"}, {"Load", "First"},  {"Finish", "Sharp"},
};

[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "INI round trip: %s\n", what);
    std::abort();
}

struct TextLine {
    std::string_view text;  // without the line feed
    bool ended = false;     // whether a line feed follows
};

inline std::vector<TextLine> SplitLines(std::string_view bytes)
{
    std::vector<TextLine> lines;
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            lines.push_back({bytes, false});
            break;
        }
        lines.push_back({bytes.substr(0, lf), true});
        bytes.remove_prefix(lf + 1);
    }
    return lines;
}

// Nine-digit values that occur nowhere in the original bytes, so every line that
// holds one is a line the writer made or changed, and no two values overlap.
inline std::vector<std::string> UniqueValues(std::string_view original, std::uint32_t seed)
{
    std::vector<std::string> values;
    std::uint32_t next = 100000000u + seed % 800000000u;
    while (values.size() < static_cast<std::size_t>(kSettingsKeyCount)) {
        const std::string candidate = std::to_string(next);
        next = next >= 999999999u ? 100000000u : next + 1;
        if (original.find(candidate) == std::string_view::npos) {
            values.push_back(candidate);
        }
    }
    return values;
}

// original: the bytes before the writes (a profile that parsed). present[k]:
// whether key k was found before; sectionPresent[k]: whether its section was.
// values[k]: the value written for key k. rewritten: the profile's text after.
inline void CheckRewrite(std::string_view original, const bool present[kSettingsKeyCount],
                         const bool sectionPresent[kSettingsKeyCount], const std::vector<std::string>& values,
                         std::string_view rewritten)
{
    const bool bom = original.substr(0, 3) == "\xEF\xBB\xBF";
    if (bom != (rewritten.substr(0, 3) == "\xEF\xBB\xBF")) {
        Fail("byte-order mark changed");
    }
    if (bom) {
        original.remove_prefix(3);
        rewritten.remove_prefix(3);
    }
    const std::vector<TextLine> before = SplitLines(original);
    const std::vector<TextLine> after = SplitLines(rewritten);
    std::size_t j = 0;
    for (const TextLine& line : after) {
        int owner = -1;
        for (int k = 0; k < kSettingsKeyCount; ++k) {
            if (line.text.find(values[k]) != std::string_view::npos) {
                owner = k;
            }
        }
        bool insertedHeader = false;
        for (int k = 0; k < kSettingsKeyCount && owner < 0; ++k) {
            const std::string header = std::string("[") + kSettingsKeys[k].section + "]";
            std::string_view text = line.text;
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
            }
            insertedHeader = insertedHeader || (!sectionPresent[k] && text == header);
        }
        if (insertedHeader) {
            continue;
        }
        if (owner >= 0 && !present[owner]) {
            std::string_view text = line.text;
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
            }
            if (text != std::string(kSettingsKeys[owner].key) + "=" + values[owner]) {
                Fail("an added key line is not 'Key=value'");
            }
            continue;
        }
        if (j >= before.size()) {
            Fail("a line was added that no write explains");
        }
        const TextLine& old = before[j];
        // The original's last line, if it had no line end, may gain one in the
        // file's style ("\r\n" shows here as a trailing '\r').
        const bool gainedEnd = j + 1 == before.size() && !old.ended && line.ended;
        const auto same = [&](std::string_view want) {
            return line.text == want || (gainedEnd && line.text == std::string(want) + "\r");
        };
        if (owner >= 0) {
            // The changed line keeps everything up to the value.
            const std::size_t equals = old.text.find('=');
            if (equals == std::string_view::npos) {
                Fail("a line without '=' took a value");
            }
            std::size_t start = equals + 1;
            while (start < old.text.size() && (old.text[start] == ' ' || old.text[start] == '\t')) {
                ++start;
            }
            std::string want(old.text.substr(0, start));
            want += values[owner];
            if (!old.text.empty() && old.text.back() == '\r' && old.ended) {
                want += '\r';
            }
            if (!same(want)) {
                Fail("a changed key line lost more than its value");
            }
        } else if (!same(old.text)) {
            Fail("a line that no write names was changed or lost");
        }
        // Only the last line of the original may gain a line end.
        if (line.ended != old.ended && !gainedEnd) {
            Fail("a line end changed");
        }
        ++j;
    }
    if (j != before.size()) {
        Fail("lines of the original were lost");
    }
}

}  // namespace kanvo::fuzz
