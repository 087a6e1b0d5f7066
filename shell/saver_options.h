// The saver's own command-line options, given with two dashes beside the run
// mode's arguments: settings for this run only (never written to the settings
// file), another pictures folder, the frame-rate readout, the usage and the
// version.  Whatever is not one of them is left, in its order, for the run-mode
// arguments ("/s", "/p N", "/c", "-root", "-window-id ID", anything else).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"

namespace kanvo {

// The ranges the options accept: the dialog's own ranges and more (a hand-edited
// settings file may hold anything), within which the waiting stage's step count,
// Duration x Speed x 60, stays far inside 32 bits.
inline constexpr int kOptionSpeedMin = 1;
inline constexpr int kOptionSpeedMax = 1000;
inline constexpr int kOptionDurationMin = 0;
inline constexpr int kOptionDurationMax = 3600;

struct SaverOptions {
    SettingsOverrides settings;
    // The folder the pictures come from instead of the usual one (empty: the usual).
    std::string picturesFolder;
    bool showFrameRate = false;
    bool help = false;
    bool version = false;
    // The arguments that are not options, for ParseRunArguments.
    std::vector<std::string> runArguments;
};

// Takes the options out of `arguments` (the program's name left out).  An option
// is an argument that is exactly one of the names below, wherever it stands,
// except the window id after "-window-id"; a value comes as the next argument or
// after "=" ("--speed 100", "--speed=100").  Returns false with a one-line
// message naming the option in *error for a missing or bad value.
//   --speed N          drawing steps a frame (the setting Speed), 1 to 1000
//   --duration S       seconds a finished picture stays (Duration), 0 to 3600
//   --zoom, --no-zoom
//   --high-quality, --no-high-quality
//   --sharp, --no-sharp
//   --first, --no-first
//   --pictures-dir DIR an existing folder (a file: the folder it is in)
//   --fps              the frame-rate and processor readout
//   --help, --version
bool ParseSaverOptions(const std::vector<std::string>& arguments, SaverOptions* options, std::string* error);

// The usage: run modes and options, one per line, ending with a line break.
std::string SaverUsage();

// Reads the options and answers those that end the program before any window:
// --help (the usage on standard output, 0), --version (the program's name and
// version, 0) and a bad option (its line and a hint on standard error, 2).
// Returns that exit code, or nothing when the run should go on with *options.
std::optional<int> ReadSaverOptions(const std::vector<std::string>& arguments, SaverOptions* options);

// The version of the build ("0.1").
const char* SaverVersion() noexcept;

}  // namespace kanvo
