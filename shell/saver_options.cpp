/*
 * Turns the command line into a SaverOptions: it picks out the arguments its table knows, checks
 * their values and passes the others on in their order. ParseSaverOptions walks the arguments
 * once, looks each up with FindOption, and hands flags to SetFlag and values to ReadWholeNumber or
 * PicturesFolderOf according to the option's kind. The first bad option ends the walk with a
 * message and leaves *options partly filled. ReadSaverOptions turns the outcome into an exit code,
 * or into none when the run goes on.
 */
#include "shell/saver_options.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "os/diagnostics.h"

namespace kanvo {

namespace {

// Control characters of a value shown in a message become '?', so that the
// message stays one line.
std::string Printable(std::string text)
{
    for (char& c : text) {
        // Without the cast, the bytes of UTF-8 letters would be negative where char is signed and
        // would become '?' too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

// A whole decimal number from `low` to `high`: an optional sign and digits only.
bool ReadWholeNumber(const std::string& text, int low, int high, int* value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Catches an empty text as well as a sign standing alone.
    if (i == text.size()) {
        return false;
    }
    long long number = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        number = number * 10 + (text[i] - '0');
        // The size is checked before the sign is applied, so a negative number can reach no
        // further than high + 1 below zero. With high 1000, "99999" stops at its fourth digit,
        // while 1001 passes here and is refused by the range check below.
        if (number > high + 1LL) {
            return false;  // past the range already; no overflow on long input
        }
    }
    if (negative) {
        number = -number;
    }
    // "-0" has become 0 by now, so it is accepted where the range includes 0.
    if (number < low || number > high) {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

// The pictures folder `path` names: the folder itself, or the folder a file is
// in (a file chooser, as XScreenSaver's settings offer, picks a file). Empty
// when it names neither.
std::string PicturesFolderOf(const std::string& path)
{
    // With an error code the status call does not throw for a path that cannot be examined; such a
    // path is then neither a folder nor a file. Links are followed, so a link to a folder counts
    // as one.
    std::error_code failure;
    const std::filesystem::path native(std::u8string(path.begin(), path.end()));
    const std::filesystem::file_status status = std::filesystem::status(native, failure);
    if (std::filesystem::is_directory(status)) {
        return path;
    }
    if (!std::filesystem::is_regular_file(status)) {
        return std::string();
    }
    const std::u8string folder = native.parent_path().u8string();
    // "/a/b.jpg" gives "/a"; a bare "b.jpg" has no parent part and gives ".", since an empty
    // result would mean a refusal.
    return folder.empty() ? std::string(".") : std::string(folder.begin(), folder.end());
}

// Decides whether an option takes a value and how that value is checked.
enum class Kind { kSpeed, kDuration, kPicturesDir, kFlag };

struct OptionName {
    const char* name;
    Kind kind;
};

// A new flag also needs its line in SetFlag, or it is accepted without effect; a new option with a
// value needs a Kind and a case in ParseSaverOptions. SaverUsage lists them separately.
constexpr OptionName kOptions[] = {
    {"--speed", Kind::kSpeed},
    {"--duration", Kind::kDuration},
    {"--pictures-dir", Kind::kPicturesDir},
    {"--zoom", Kind::kFlag},
    {"--no-zoom", Kind::kFlag},
    {"--high-quality", Kind::kFlag},
    {"--no-high-quality", Kind::kFlag},
    {"--sharp", Kind::kFlag},
    {"--no-sharp", Kind::kFlag},
    {"--first", Kind::kFlag},
    {"--no-first", Kind::kFlag},
    {"--fps", Kind::kFlag},
    {"--help", Kind::kFlag},
    {"--version", Kind::kFlag},
};

// The option `argument` names (its "=value" part left out), or null.
const OptionName* FindOption(const std::string& argument, std::string* inlineValue, bool* hasInlineValue)
{
    // Only the first '=' splits, so "--pictures-dir=/a=b" has the value "/a=b". An argument whose
    // name is not in the table leaves both outputs untouched, and the caller passes it on whole.
    const std::size_t equals = argument.find('=');
    const std::string name = equals == std::string::npos ? argument : argument.substr(0, equals);
    for (const OptionName& option : kOptions) {
        if (name == option.name) {
            *hasInlineValue = equals != std::string::npos;
            *inlineValue = *hasInlineValue ? argument.substr(equals + 1) : std::string();
            return &option;
        }
    }
    return nullptr;
}

// The two forms of a setting write the same field, so the later one on the command line wins:
// "--zoom --no-zoom" ends with false.
void SetFlag(const std::string& name, SaverOptions* options)
{
    if (name == "--zoom") options->settings.Zoom = true;
    if (name == "--no-zoom") options->settings.Zoom = false;
    if (name == "--high-quality") options->settings.HighQuality = true;
    if (name == "--no-high-quality") options->settings.HighQuality = false;
    if (name == "--sharp") options->settings.Sharp = true;
    if (name == "--no-sharp") options->settings.Sharp = false;
    if (name == "--first") options->settings.First = true;
    if (name == "--no-first") options->settings.First = false;
    if (name == "--fps") options->showFrameRate = true;
    if (name == "--help") options->help = true;
    if (name == "--version") options->version = true;
}

std::string Range(int low, int high)
{
    return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

}  // namespace

const char* SaverVersion() noexcept { return KANVO_VERSION; }

bool ParseSaverOptions(const std::vector<std::string>& arguments, SaverOptions* options, std::string* error)
{
    *options = SaverOptions();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Tested before the option lookup, so that an id spelled like an option is not taken for
        // one. As the last argument the name fails this test and goes on alone to the run
        // arguments.
        if ((argument == "-window-id" || argument == "--window-id") && i + 1 < arguments.size()) {
            // The window id is the host's, whatever it looks like.
            options->runArguments.push_back(argument);
            options->runArguments.push_back(arguments[++i]);
            continue;
        }
        std::string value;
        bool hasValue = false;
        const OptionName* option = FindOption(argument, &value, &hasValue);
        if (option == nullptr) {
            options->runArguments.push_back(argument);
            continue;
        }
        const std::string name = option->name;
        if (option->kind == Kind::kFlag) {
            // The '=' itself counts, so "--fps=" is refused although nothing follows it.
            if (hasValue) {
                *error = name + " takes no value";
                return false;
            }
            SetFlag(name, options);
            continue;
        }
        if (!hasValue) {
            if (i + 1 == arguments.size()) {
                *error = name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: "--speed --fps" fails with
            // "--fps" as the bad number.
            value = arguments[++i];
        }
        int number = 0;
        switch (option->kind) {
            case Kind::kSpeed:
                if (!ReadWholeNumber(value, kOptionSpeedMin, kOptionSpeedMax, &number)) {
                    *error = name + ": \"" + Printable(value) + "\" is not " + Range(kOptionSpeedMin, kOptionSpeedMax);
                    return false;
                }
                options->settings.Speed = number;
                break;
            case Kind::kDuration:
                if (!ReadWholeNumber(value, kOptionDurationMin, kOptionDurationMax, &number)) {
                    *error = name + ": \"" + Printable(value) + "\" is not " +
                        Range(kOptionDurationMin, kOptionDurationMax) + " (seconds)";
                    return false;
                }
                options->settings.Duration = number;
                break;
            case Kind::kPicturesDir:
                // Only an empty value gets this message; a value that names neither a folder nor a
                // file comes back empty from PicturesFolderOf and gets the one below.
                if (value.empty()) {
                    *error = name + " needs a folder";
                    return false;
                }
                options->picturesFolder = PicturesFolderOf(value);
                if (options->picturesFolder.empty()) {
                    *error = name + ": \"" + Printable(value) + "\" is not a folder";
                    return false;
                }
                break;
            // Flags have already gone on to the next argument above; the case only completes the
            // switch.
            case Kind::kFlag:
                break;
        }
    }
    return true;
}

// The ranges are written out in the text, so a change to the kOption limits has to be repeated
// here.
std::string SaverUsage()
{
    return "Usage: kanvo [MODE] [OPTION...]\n"
           "Re-draws the pictures of a folder stroke by stroke, as a screen saver.\n"
           "\n"
           "Modes (the first argument):\n"
           "  /s                  full screen until a key or a click (F1: the settings)\n"
           "  /p N                the preview inside X11 window N\n"
           "  /c, or none         the animation in a window with the settings dialog\n"
           "  -root, --root       for XScreenSaver: in $XSCREENSAVER_WINDOW, else the root window\n"
           "  -window-id ID       the preview in window ID (decimal or 0x hex)\n"
           "\n"
           "Options (this run only; the settings file is left as it is):\n"
           "  --speed N           drawing steps a frame, 1 to 1000 (the dialog offers 5 to 250)\n"
           "  --duration S        seconds a finished picture stays, 0 to 3600\n"
           "  --zoom, --no-zoom   zoom onto the area being drawn, or not\n"
           "  --high-quality, --no-high-quality\n"
           "                      the finer palette of the last drawing stage, or not\n"
           "  --sharp, --no-sharp draw on a canvas of the screen's resolution, or stretch 256 x 256\n"
           "  --first, --no-first prepare the next picture at normal priority, or not\n"
           "  --pictures-dir DIR  take the pictures from DIR (a file: from its folder)\n"
           "  --fps               show the frame rate and the processor load in a corner\n"
           "  --help              show this text\n"
           "  --version           show the version\n";
}

std::optional<int> ReadSaverOptions(const std::vector<std::string>& arguments, SaverOptions* options)
{
    std::string error;
    // The whole line is parsed before help is looked at, so "--help --speed x" ends with 2 and
    // prints no usage.
    if (!ParseSaverOptions(arguments, options, &error)) {
        WriteDiagnosticF("kanvo: %s (kanvo --help lists the options)\n", error.c_str());
        return 2;
    }
    // Help comes before version: with both given, only the usage is printed.
    if (options->help) {
        std::fputs(SaverUsage().c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (options->version) {
        std::printf("kanvo %s\n", SaverVersion());
        std::fflush(stdout);
        return 0;
    }
    return std::nullopt;
}

}  // namespace kanvo
