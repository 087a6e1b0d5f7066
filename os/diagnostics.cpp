#include "os/diagnostics.h"

#include <cstdio>

// Diagnostics on Linux: standard error, which the session's log or the terminal
// keeps.

namespace kanvo {

void WriteDiagnostic(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::string DiagnosticLogPath() { return std::string(); }

}  // namespace kanvo
