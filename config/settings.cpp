#include "config/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>

#include "core/printable_text.h"
#include "os/diagnostics.h"
#include "os/display_info.h"
#include "os/module_path.h"

namespace kanvo {

namespace {

constexpr std::int32_t kDefaultSpeed = 50;
constexpr std::int32_t kDefaultDuration = 5;
constexpr bool kDefaultZoom = true;
constexpr bool kDefaultHighQuality = false;
constexpr bool kDefaultFirst = false;
constexpr bool kDefaultSharp = false;

// A real-number key: the default goes in as "%lf" text, and whatever text the key
// holds is converted with strtod, so a present key with an empty or non-numeric
// value reads as 0 rather than as the default.
double ReadReal(const IniProfile& profile, const char* section, const char* key, double fallback)
{
    char defaultText[512];
    std::snprintf(defaultText, sizeof defaultText, "%lf", fallback);
    const std::string text = profile.GetString(section, key, defaultText);
    return std::strtod(text.c_str(), nullptr);
}

// One line, whatever the message holds (a path may contain line breaks or
// terminal controls).
void NoteOnStandardError(const std::string& message)
{
    WriteDiagnosticF("kanvo: %s; using the default settings\n", PrintableText(message).c_str());
}

std::string FormatInt(std::int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return text;
}

}  // namespace

std::string SettingsIniPath(const std::string& modulePath)
{
    if (modulePath.empty()) {
        return std::string();
    }
    // Through UTF-8 both ways: a narrow path's own conversion is the system code
    // page on Windows, which cannot hold every name.
    std::filesystem::path path(std::u8string(modulePath.begin(), modulePath.end()));
    path.replace_extension(".ini");
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::int32_t TruncateToInt32(double value) noexcept
{
    if (std::isnan(value)) {
        return 0;
    }
    if (!(value < 2147483648.0)) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (!(value > -2147483649.0)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

CSettings::CSettings() { CSettings::Load(); }

CSettings::CSettings(std::string iniPath) : fixedIniPath(std::move(iniPath)) { CSettings::Load(); }

std::string CSettings::IniPath() const { return fixedIniPath ? *fixedIniPath : SettingsIniPath(ModulePath()); }

HRESULT CSettings::Load()
{
    IniProfile profile;
    try {
        const std::string path = IniPath();
        if (!path.empty()) {
            profile = IniProfile::ReadFile(path);
        }
    } catch (const std::exception& e) {
        // An unreadable file leaves the defaults, as a missing one does.
        NoteOnStandardError(e.what());
        profile = IniProfile();
    }

    const DisplaySize display = PrimaryDisplaySize();
    Width = profile.GetInt("Screen", "Width", display.width);
    Height = profile.GetInt("Screen", "Height", display.height);
    Speed = profile.GetInt("Kanvo", "Speed", kDefaultSpeed);
    Duration = TruncateToInt32(ReadReal(profile, "Appreciation", "Duration", kDefaultDuration));
    Zoom = ReadReal(profile, "Finish", "Zoom", kDefaultZoom ? 1.0 : 0.0) != 0.0;
    HighQuality = ReadReal(profile, "Finish", "HighQuality", kDefaultHighQuality ? 1.0 : 0.0) != 0.0;
    First = ReadReal(profile, "Load", "First", kDefaultFirst ? 1.0 : 0.0) != 0.0;
    Sharp = ReadReal(profile, "Finish", "Sharp", kDefaultSharp ? 1.0 : 0.0) != 0.0;
    fileValues = {Speed, Duration, Zoom, HighQuality, First, Sharp};
    overridesReleased = false;
    ApplyOverrides();
    return kOk;
}

void CSettings::SetOverrides(const SettingsOverrides& values)
{
    overrides = values;
    ApplyOverrides();
}

void CSettings::ApplyOverrides()
{
    if (overrides.Speed) Speed = *overrides.Speed;
    if (overrides.Duration) Duration = *overrides.Duration;
    if (overrides.Zoom) Zoom = *overrides.Zoom;
    if (overrides.HighQuality) HighQuality = *overrides.HighQuality;
    if (overrides.First) First = *overrides.First;
    if (overrides.Sharp) Sharp = *overrides.Sharp;
}

HRESULT CSettings::SetDefaults()
{
    const DisplaySize display = PrimaryDisplaySize();
    Width = display.width;
    Height = display.height;
    Speed = kDefaultSpeed;
    Duration = kDefaultDuration;
    Zoom = kDefaultZoom;
    HighQuality = kDefaultHighQuality;
    First = kDefaultFirst;
    Sharp = kDefaultSharp;
    overridesReleased = true;
    return kOk;
}

HRESULT CSettings::Save()
{
    try {
        const std::string path = IniPath();
        if (path.empty()) {
            lastSaveResult = kFileNotFound;
            return kOk;
        }
        // A file that exists but cannot be read is left alone: rewriting it from
        // nothing would lose whatever else it holds.
        IniProfile profile = IniProfile::ReadFile(path);
        // A field still at its run's override keeps the file's value.
        const auto kept = [this](const auto& pinned, const auto& value, const auto& fromFile) {
            return pinned && !overridesReleased && value == *pinned ? fromFile : value;
        };
        const std::int32_t speed = kept(overrides.Speed, Speed, fileValues.Speed);
        const std::int32_t duration = kept(overrides.Duration, Duration, fileValues.Duration);
        const bool zoom = kept(overrides.Zoom, Zoom, fileValues.Zoom);
        const bool highQuality = kept(overrides.HighQuality, HighQuality, fileValues.HighQuality);
        const bool first = kept(overrides.First, First, fileValues.First);
        const bool sharp = kept(overrides.Sharp, Sharp, fileValues.Sharp);
        profile.SetString("Screen", "Width", FormatInt(Width));
        profile.SetString("Screen", "Height", FormatInt(Height));
        profile.SetString("Kanvo", "Speed", FormatInt(speed));
        profile.SetString("Appreciation", "Duration", FormatInt(duration));
        profile.SetString("Finish", "Zoom", FormatInt(zoom ? 1 : 0));
        profile.SetString("Finish", "HighQuality", FormatInt(highQuality ? 1 : 0));
        profile.SetString("Load", "First", FormatInt(first ? 1 : 0));
        profile.SetString("Finish", "Sharp", FormatInt(sharp ? 1 : 0));
        profile.WriteFile(path, fileCalls);
        lastSaveResult = kOk;
    } catch (const ResultError& e) {
        lastSaveResult = e.code();
    } catch (const std::bad_alloc&) {
        lastSaveResult = kOutOfMemory;
    }
    return kOk;
}

}  // namespace kanvo
