// INI profile files: reading integer and string keys and writing string keys, with
// the behaviour Windows users know from their profile files.
//
// - Section and key names match without regard to ASCII letter case; whitespace
//   around names and values is trimmed; a value enclosed in a matching pair of
//   single or double quotes is read without them.
// - The first matching section and, within it, the first matching key count.
// - Lines starting with ';' are comments; lines outside any section or without '='
//   are kept but never match.
// - UTF-8 with or without a byte-order mark, CRLF or LF line ends read the same.
//   A file that starts with a UTF-16 byte-order mark (little-endian, as Notepad
//   saves "Unicode", or big-endian) is read as UTF-16 text, as the system's
//   profile functions read it, and written back in the same encoding with its
//   mark. A UTF-16 file of an odd number of bytes is refused (kInvalidData): its
//   last character is cut off, and rewriting it would lose the byte.
// - A write changes the one line of the key (keeping its name and the spacing
//   before the value), adds a missing key after the last line of its section
//   that is neither blank nor a comment, and a missing section at the end of the
//   file, and keeps every other byte as it was, including the byte-order mark
//   and the file's line-end style.
// - Reading opens without blocking and reads only a regular file: a FIFO, a
//   device or a folder is refused (kAccessDenied) instead of waited on.
// - Writing a file (WriteFileContents) never replaces anything that is not a
//   regular file, and never makes a file bigger than the reader accepts. A
//   symbolic link is followed and stays a link; its target gets the content. A
//   dangling link is refused: nothing is created where it points. A file no one
//   may write (no write permission bit) is refused, even for a privileged process
//   that the system would let write it; otherwise the system's answer to opening
//   it for writing decides.
//   The usual way is atomic: a temporary file in the same folder, given the old
//   file's owner and permission bits, is written, flushed and renamed over it, so
//   a crash leaves the old or the new file. Where that would lose something, the
//   file is rewritten in place instead: when it has several hard links (so that
//   every name sees the new content), when the folder cannot take the temporary
//   file, and when the old owner cannot be given to it. In place, the final size
//   is reserved first, the bytes are written over the old ones without truncating,
//   and only then is the file cut to its new length and flushed; a failure on the
//   way writes the old content back. Either way a failed write leaves the old file
//   as it was and no temporary file behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kanvo {

// The rename step of an atomic file replacement (std::rename's contract: 0 on
// success, -1 with errno set on failure); replaceable so tests can make it fail.
using RenameFunction = int (*)(const char* from, const char* to);

// The system calls a file write makes, each replaceable so that tests can make it
// fail; nullptr means the system's own. Each keeps its system call's contract
// (-1 with errno set on failure), except allocate, which returns 0 or an error
// number as posix_fallocate does.
struct FileCalls {
    // open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode) for the temporary file.
    int (*createTemporary)(const char* path, unsigned mode) = nullptr;
    RenameFunction rename = nullptr;
    // Reserves the disk space of a file of length bytes without changing its size
    // where the file system can, else by growing the file.
    int (*allocate)(int fd, std::int64_t length) = nullptr;
    long (*pwrite)(int fd, const void* data, std::size_t size, std::int64_t offset) = nullptr;
    int (*truncate)(int fd, std::int64_t length) = nullptr;
    int (*sync)(int fd) = nullptr;
};

// Files above this size are refused as INI files (kInvalidData).
inline constexpr std::size_t kMaxIniFileBytes = 16u * 1024u * 1024u;

// The integer reader's text conversion: leading blanks, an optional sign, then
// decimal digits up to the first non-digit; no digits give 0. Values past the
// 32-bit range saturate at INT32_MIN / INT32_MAX.
std::int32_t ParseProfileInt(std::string_view text) noexcept;

// One INI file held in memory: read once, answer several reads, take several
// writes, and be written back as a whole.
class IniProfile {
public:
    IniProfile() = default;

    // Parses file contents. Throws ResultError(kInvalidData) for UTF-16 text of an
    // odd number of bytes, which could not be written back as it was.
    static IniProfile Parse(std::string_view bytes);

    // Reads a file. A file that does not exist gives an empty profile (Exists()
    // false); any other failure throws ResultError naming the file and the cause.
    static IniProfile ReadFile(const std::string& path);

    bool Exists() const noexcept { return exists_; }

    // Whether the key is present; if so, and value is not null, its value.
    bool Find(std::string_view section, std::string_view key, std::string* value) const;

    // The key's value, or the default (trailing blanks removed) when it is absent.
    // A key that is present with an empty value gives the empty string.
    std::string GetString(std::string_view section, std::string_view key, std::string_view defaultText) const;

    // The key's value as an integer (ParseProfileInt), or the default when the key
    // is absent or its value is empty.
    std::int32_t GetInt(std::string_view section, std::string_view key, std::int32_t defaultValue) const;

    // Writes one key. Throws ResultError(kInvalidArg) for an empty or malformed
    // name (a key with '=', a section with ']', any line break) or a value with a
    // line break, which could not be read back as written, and, in a UTF-16
    // profile, for a name or value that is not UTF-8 text.
    void SetString(std::string_view section, std::string_view key, std::string_view value);

    // The file contents as they are now, in the file's encoding.
    std::string Text() const;

    // Writes Text() into the file at path (WriteFileContents). Throws
    // ResultError(kInvalidData) without touching the file when the text is
    // larger than the reader accepts.
    void WriteFile(const std::string& path, const FileCalls& calls = {}) const;

private:
    // One line of text_: [start, start + length) without its line end, which is
    // endLength bytes long ("\r\n" 2, "\n" 1, 0 for a last line without one).
    struct Line {
        std::size_t start = 0;
        std::size_t length = 0;
        std::size_t endLength = 0;
        std::size_t Next() const noexcept { return start + length + endLength; }
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Parse without copying the bytes.
    static IniProfile Adopt(std::string bytes);

    // The line that starts at offset start (which must be below text_.size()).
    Line LineAt(std::size_t start) const noexcept;
    std::string_view LineText(const Line& line) const noexcept;
    // The start of the line that holds offset, but not before from (a line start).
    std::size_t LineStartOf(std::size_t offset, std::size_t from) const noexcept;
    // The start of the first line at or after from (a line start) that holds the
    // character mark, or kNone (which is above every offset).
    std::size_t NextLineWith(std::size_t from, char mark) const noexcept;
    // Offset of the header line of the first matching section, or kNone.
    std::size_t FindSection(std::string_view section) const;
    // Offset of the first matching key line after the header at sectionStart, or kNone.
    std::size_t FindKey(std::size_t sectionStart, std::string_view key) const;
    // Offset one past the last line of the section whose header starts at sectionStart.
    std::size_t SectionEnd(std::size_t sectionStart) const;
    void InsertLine(std::size_t offset, std::string_view text);

    enum class Encoding { kUtf8, kUtf16Le, kUtf16Be };

    // The file's text after the byte-order mark, as UTF-8 (a UTF-16 file's text
    // converted, lone surrogates kept), kept as one block so that memory and time
    // stay proportional to the file's size however many lines it has.
    std::string text_;
    Encoding encoding_ = Encoding::kUtf8;
    bool bom_ = false;  // a UTF-8 byte-order mark (UTF-16 always has one)
    bool exists_ = false;
    std::string newline_ = "\r\n";  // the style new lines get
};

// Replaces the file at path with the given bytes atomically (see above).
// Puts the given bytes into the file at path (see above for how). Throws
// ResultError naming the file and the cause; the old file is then unchanged.
void WriteFileContents(const std::string& path, std::string_view bytes, const FileCalls& calls = {});

// The three profile calls, each reading (and writing) the file afresh. The readers
// give the default when the file cannot be read; the writer returns kOk or the
// failure's code and leaves the file unchanged on failure.
std::int32_t ReadProfileInt(std::string_view section, std::string_view key, std::int32_t defaultValue,
                            const std::string& path);
std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view defaultText,
                              const std::string& path);
HRESULT WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                           const std::string& path, const FileCalls& calls = {});

}  // namespace kanvo
