#include "shell/arguments.h"

#include <cctype>

namespace kanvo {

namespace {

constexpr std::uint64_t kLargestWindowId = 0xFFFFFFFFu;

// The saver host's window number: decimal digits from the third character on,
// after blanks or one colon ("/p 1234", "/p:1234", the two forms Windows passes),
// up to the first other character; 0 when there are none or the number does not
// fit a window id.
WindowHandle HostWindowNumber(const std::string& text)
{
    std::size_t i = 2;
    if (i < text.size() && text[i] == ':') {
        ++i;
    } else {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    }
    std::uint64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value > kLargestWindowId) {
            return 0;
        }
    }
    return value;
}

}  // namespace

WindowHandle ParseWindowId(const std::string& text)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::size_t first = hex ? 2 : 0;
    if (text.size() <= first) {
        return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = first; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit = 0;
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (hex && std::isxdigit(c)) {
            digit = std::tolower(c) - 'a' + 10;
        } else {
            return 0;
        }
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (value > kLargestWindowId) {
            return 0;
        }
    }
    return value;
}

RunRequest ParseRunArguments(const std::vector<std::string>& arguments, const std::string& xscreensaverWindow)
{
    RunRequest request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-root" || argument == "--root") {
            request.mode = RunMode::kPreview;
            request.hosted = true;
            // The host's own window when it names one, else the root window itself.
            request.parent = xscreensaverWindow.empty() ? kRootWindowParent : ParseWindowId(xscreensaverWindow);
            if (request.parent == 0) {
                request.parent = kRootWindowParent;
                request.warning = "XSCREENSAVER_WINDOW is not a window number ('" + xscreensaverWindow +
                    "'): drawing on the root window";
            }
            return request;
        }
        if (argument == "-window-id" || argument == "--window-id") {
            request.mode = RunMode::kPreview;
            request.hosted = true;
            request.parent = i + 1 < arguments.size() ? ParseWindowId(arguments[i + 1]) : 0;
            return request;
        }
    }

    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty()) {
            text += ' ';
        }
        text += argument;
    }
    if (text.size() >= 2 && text[0] == '/') {
        switch (std::tolower(static_cast<unsigned char>(text[1]))) {
            case 's':
                request.mode = RunMode::kFullScreen;
                return request;
            case 'p':
                request.mode = RunMode::kPreview;
                request.parent = HostWindowNumber(text);
                return request;
            case 'c':
                // The window the host names ("/c:1234"), else the one in front.
                request.mode = RunMode::kConfiguration;
                request.parent = HostWindowNumber(text);
                request.parentIsForeground = request.parent == 0;
                return request;
            default:
                break;
        }
    }
    return request;
}

}  // namespace kanvo
