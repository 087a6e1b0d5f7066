#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

#include "os/diagnostics.h"

// The formatted diagnostics of every system, over its own WriteDiagnostic.

namespace kanvo {

void WriteDiagnosticF(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        try {
            std::vector<char> text(static_cast<std::size_t>(length) + 1);
            std::vsnprintf(text.data(), text.size(), format, arguments);
            WriteDiagnostic(std::string_view(text.data(), static_cast<std::size_t>(length)));
        } catch (const std::bad_alloc&) {
            // A line that does not fit into memory is left out.
        }
    }
    va_end(arguments);
}

}  // namespace kanvo
