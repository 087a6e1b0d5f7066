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
// - A write changes the one line of the key (keeping its name and the spacing
//   before the value), adds a missing key after the last line of its section
//   that is neither blank nor a comment, and a missing section at the end of the
//   file, and keeps every other byte as it was, including the byte-order mark
//   and the file's line-end style.
// - Writing a file replaces it atomically: a temporary file in the same folder is
//   written, flushed to disk and renamed over the old one, so a crash leaves the
//   old or the new file, never a truncated one, and a failed write leaves the old
//   file untouched and no temporary file behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace kanvo {

// The rename step of an atomic file replacement (std::rename's contract: 0 on
// success, -1 with errno set on failure); replaceable so tests can make it fail.
using RenameFunction = int (*)(const char* from, const char* to);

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

    // Parses file contents. Throws ResultError(kInvalidData) for a UTF-16 file,
    // which this reader does not understand and must not rewrite.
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
    // line break, which could not be read back as written.
    void SetString(std::string_view section, std::string_view key, std::string_view value);

    // The file contents as they are now.
    std::string Text() const;

    // Replaces the file at path with Text() atomically (see above); keeps the old
    // file's permission bits, and writes through a symbolic link to its target.
    // Throws ResultError naming the file and the cause; the old file is then
    // unchanged and no temporary file remains.
    void WriteFile(const std::string& path, RenameFunction rename = nullptr) const;

private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // "\r\n", "\n" or "" for a last line without one
    };

    // Index of the header line of the first matching section, or -1.
    int FindSection(std::string_view section) const;
    // Index of the first matching key line after the header at sectionLine, or -1.
    int FindKey(int sectionLine, std::string_view key) const;
    // Index one past the last line of the section whose header is at sectionLine.
    int SectionEnd(int sectionLine) const;
    void InsertLine(int index, std::string text);

    std::vector<Line> lines_;
    bool bom_ = false;
    bool exists_ = false;
    std::string newline_ = "\r\n";  // the style new lines get
};

// Replaces the file at path with the given bytes atomically (see above).
void ReplaceFileAtomically(const std::string& path, std::string_view bytes, RenameFunction rename = nullptr);

// The three profile calls, each reading (and writing) the file afresh. The readers
// give the default when the file cannot be read; the writer returns kOk or the
// failure's code and leaves the file unchanged on failure.
std::int32_t ReadProfileInt(std::string_view section, std::string_view key, std::int32_t defaultValue,
                            const std::string& path);
std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view defaultText,
                              const std::string& path);
HRESULT WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                           const std::string& path, RenameFunction rename = nullptr);

}  // namespace kanvo
