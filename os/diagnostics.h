// The one way out for the saver's diagnostics: the lines that say what went
// wrong while the run goes on (a picture skipped, a frame not drawn, a missing
// font) or why it ended. Every line goes to standard error; on Windows, where a
// screen saver has no console, also to the debugger output (OutputDebugStringW)
// and to a small log file the user can send, %LOCALAPPDATA%\Kanvo\kanvo.log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kanvo {

// Writes `text` (UTF-8, normally one line with its line end) to standard error
// as it stands, and on Windows to the debugger output and the log file, each
// line there ending in CR LF, the log's lines preceded by the local time and the
// process id. Never fails and never throws: a log that cannot be written is
// left out (said once on the debugger output). Safe from any thread.
void WriteDiagnostic(std::string_view text);

// WriteDiagnostic with printf formatting (C99's, on Windows too).
#ifdef __MINGW32__
void WriteDiagnosticF(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
void WriteDiagnosticF(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif

// The log file grows to this many bytes; the line that would take it past is
// written to a fresh file after the full one has been kept as kanvo.log.1 (the
// one before that is dropped), so the two never hold more than twice this.
inline constexpr std::uint64_t kDiagnosticLogLimit = 256 * 1024;

// The log file's path (UTF-8), empty where there is none (other systems, or no
// local application-data folder).
std::string DiagnosticLogPath();

}  // namespace kanvo
