// The eight user settings and their INI file beside the module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "os/ini_profile.h"

namespace kanvo {

class CSettingsBase {
public:
    virtual ~CSettingsBase() = default;
    virtual HRESULT Load() = 0;
    virtual HRESULT SetDefaults() = 0;
    virtual HRESULT Save() = 0;
};

// The INI file of a module: its path with the extension replaced by ".ini", or
// with ".ini" added when the name has none ("/opt/kanvo/Kanvo.scr" gives
// "/opt/kanvo/Kanvo.ini", "/usr/bin/kanvo" gives "/usr/bin/kanvo.ini"). A name
// whose only dot is its first character has no extension. Empty for an empty path.
std::string SettingsIniPath(const std::string& modulePath);

// A real number read from the file, truncated toward zero to 32 bits: values past
// the range saturate (infinities included) and NaN gives 0, like a value that is
// not a number at all.
std::int32_t TruncateToInt32(double value) noexcept;

// Values given for one run only (on the command line): they take the place of
// the file's values whenever the file is read, and are never written back.
struct SettingsOverrides {
    std::optional<std::int32_t> Speed;
    std::optional<std::int32_t> Duration;
    std::optional<bool> Zoom;
    std::optional<bool> HighQuality;
    std::optional<bool> First;
    std::optional<bool> Sharp;
};

class CSettings : public CSettingsBase {
public:
    // Loads the fields from the INI file beside the running module.
    CSettings();
    // Loads the fields from the given INI file (tools and tests).
    explicit CSettings(std::string iniPath);

    // Fill all eight fields from the file; missing file, section or key (or a
    // file that cannot be read) gives the default. Always kOk. A file that is
    // there but cannot be read (not a regular file, say) gets a one-line note on
    // standard error. The run's overrides then take the place of the file's values.
    HRESULT Load() override;
    // The eight defaults, without file access. Always kOk. The overrides no
    // longer hold a field back from Save (the user asked for the defaults).
    HRESULT SetDefaults() override;
    // Writes all eight fields into the file in one atomic replacement, keeping
    // everything else in it. A failure leaves the file as it was and is not
    // reported: always kOk (LastSaveResult tells what happened). An overridden
    // field that still holds its override value is written as the file had it,
    // so a value given for one run never lands in the file; one the user changed
    // since (a different value, or the defaults) is written as it stands.
    HRESULT Save() override;

    // Puts the run's overrides into the fields at once and at every later Load.
    void SetOverrides(const SettingsOverrides& values);

    std::int32_t Width = 1920;
    std::int32_t Height = 1080;
    std::int32_t Speed = 50;
    std::int32_t Duration = 5;
    bool Zoom = true;
    bool HighQuality = false;
    bool First = false;
    // The canvas drawn at the screen's resolution (a multiple of 256 texels a
    // side) instead of 256 x 256 stretched; taken up at the next picture.
    bool Sharp = false;

    // The file Load and Save use, computed afresh at each call.
    std::string IniPath() const;

    // The result of the last Save's file write: kOk, or the failure's code.
    HRESULT LastSaveResult() const noexcept { return lastSaveResult; }

    // Replaces the rename step of Save's atomic write (nullptr: the system's).
    void SetRenameFunction(RenameFunction rename) noexcept { fileCalls.rename = rename; }
    // Replaces the system calls of Save's file write (tests make them fail).
    void SetFileCalls(const FileCalls& calls) noexcept { fileCalls = calls; }

private:
    // The overridable fields as the last Load read them from the file.
    struct FileValues {
        std::int32_t Speed = 0;
        std::int32_t Duration = 0;
        bool Zoom = false;
        bool HighQuality = false;
        bool First = false;
        bool Sharp = false;
    };
    void ApplyOverrides();

    std::optional<std::string> fixedIniPath;
    SettingsOverrides overrides;
    FileValues fileValues;
    // Set by SetDefaults, cleared by Load: the overrides hold nothing back.
    bool overridesReleased = false;
    FileCalls fileCalls;
    HRESULT lastSaveResult = kOk;
};

}  // namespace kanvo
