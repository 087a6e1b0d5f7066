// kanvo-plan: loads one picture as the saver does, prepares its seven stages on one
// worker thread (whose generator starts from state 1, like every worker's) and
// prints what the preparation produced as JSON.  It draws nothing.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "core/printable_text.h"
#include "engine/artwork.h"
#include "tools/plan_dump.h"

namespace {

constexpr const char* kUsage = "usage: kanvo-plan [--high-quality] [--duration N] [--speed N] PICTURE\n";

// The value is written only on success, so a refused text leaves the default in place.
bool ParseInt(const char* text, std::int32_t& value)
{
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    // end == text catches a text without digits, an empty one included. 3000000000 fits long long
    // but is above INT32_MAX, so it is refused and the cast below loses nothing.
    if (errno != 0 || end == text || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<std::int32_t>(parsed);
    return true;
}

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "kanvo-plan: %s\n%s", kanvo::PrintableText(problem).c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Only the options decide; no settings file is read.  The defaults are the
    // saver's own.
    bool highQuality = false;
    // Handed to the artwork by address below, so both must outlive it; declared earlier, they do.
    std::int32_t speed = 50;
    std::int32_t duration = 5;
    std::string picture;
    // A flag of its own, so that an empty argument still counts as a picture.
    bool havePicture = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--high-quality") {
            highQuality = true;
        } else if (arg == "--duration" || arg == "--speed") {
            if (i + 1 >= argc) return UsageError(arg + " needs a number");
            std::int32_t& field = arg == "--duration" ? duration : speed;
            if (!ParseInt(argv[++i], field)) return UsageError(arg + " needs a whole number, not '" + argv[i] + "'");
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            return UsageError("unknown option '" + arg + "'");
        } else {
            // Reached also by a lone dash, whose size is 1. After -- the next argument is the
            // picture even when it starts with a dash; a -- at the end adds none.
            if (arg == "--") {
                if (++i >= argc) break;
            }
            if (havePicture) return UsageError("only one picture, please");
            picture = argv[i];
            havePicture = true;
        }
    }
    if (!havePicture) return UsageError("no picture given");

    auto artwork = std::make_unique<kanvo::CArtwork>();
    try {
        artwork->Load(highQuality, kanvo::PauseTiming{&speed, &duration}, picture);
    } catch (const kanvo::ResultError& error) {
        // This message is printed as it is; the other exceptions get the picture's name in front.
        std::fprintf(stderr, "kanvo-plan: %s\n", kanvo::PrintableText(error.what()).c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kanvo-plan: cannot load '%s': %s\n", kanvo::PrintableText(picture).c_str(),
                     kanvo::PrintableText(error.what()).c_str());
        return 1;
    }
    std::thread worker([&] { artwork->PrepareStages(); });
    // HasFailed and the dump below read what the worker wrote, so they must wait for the join.
    worker.join();
    if (artwork->HasFailed()) {
        std::fprintf(stderr, "kanvo-plan: '%s': %s\n", kanvo::PrintableText(picture).c_str(),
                     kanvo::PrintableText(artwork->FailureMessage()).c_str());
        return 1;
    }
    // Collected whole first, so nothing reaches stdout when an earlier step fails.
    std::string json;
    kanvo::AppendPlanJson(*artwork, json);
    // fwrite may only fill the buffer; a full disk can show up first at the flush, so both are
    // tested before success is returned.
    if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kanvo-plan: cannot write the dump: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
