#include "os/ini_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kanvo {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// A section header: "[name]" after trimming; the name is what lies between the
// brackets (to the end of the line when the closing one is missing), trimmed.
bool ParseHeader(std::string_view line, std::string_view* name)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[') {
        return false;
    }
    line.remove_prefix(1);
    const std::size_t close = line.find(']');
    *name = Trim(close == std::string_view::npos ? line : line.substr(0, close));
    return true;
}

// A key line: "name = value", not a comment, with a non-empty name.
bool ParseKey(std::string_view line, std::string_view* name, std::size_t* equals)
{
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') {
        return false;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    *name = Trim(line.substr(0, eq));
    *equals = eq;
    return !name->empty();
}

// The value of a key line: trimmed, without one matching pair of enclosing quotes.
std::string_view KeyValue(std::string_view line, std::size_t equals)
{
    std::string_view value = Trim(line.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

[[noreturn]] void ThrowFileError(int error, const std::string& what, const std::string& path)
{
    throw ResultError(ResultFromErrno(error), what + " '" + path + "': " + std::strerror(error));
}

std::string ParentFolder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Writes all bytes, resuming after partial writes and interruptions.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

std::string KeyLine(std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line += key;
    line += '=';
    line += value;
    return line;
}

int DefaultRename(const char* from, const char* to) { return std::rename(from, to); }

}  // namespace

std::int32_t ParseProfileInt(std::string_view text) noexcept
{
    std::size_t i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '\n')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude in 64 bits and stop growing it once it is past the
    // 32-bit range, so any number of digits is safe.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (magnitude <= kLimit) {
            magnitude = magnitude * 10 + (text[i] - '0');
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

IniProfile IniProfile::Parse(std::string_view bytes)
{
    IniProfile profile;
    profile.exists_ = true;
    if (bytes.size() >= 2 &&
        ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        throw ResultError(kInvalidData, "INI text is UTF-16, which is not supported");
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        profile.bom_ = true;
        bytes.remove_prefix(3);
    }
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        Line line;
        if (lf == std::string_view::npos) {
            line.text.assign(bytes);
            bytes = {};
        } else {
            std::string_view text = bytes.substr(0, lf);
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
                line.end = "\r\n";
            } else {
                line.end = "\n";
            }
            line.text.assign(text);
            bytes.remove_prefix(lf + 1);
        }
        profile.lines_.push_back(std::move(line));
    }
    // New lines follow the style of the file's first line end.
    for (const Line& line : profile.lines_) {
        if (!line.end.empty()) {
            profile.newline_ = line.end;
            break;
        }
    }
    return profile;
}

IniProfile IniProfile::ReadFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return IniProfile();
        }
        ThrowFileError(error, "cannot open INI file", path);
    }
    std::string bytes;
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (static_cast<std::uint64_t>(info.st_size) > kMaxIniFileBytes) {
        ::close(fd);
        throw ResultError(kInvalidData,
                          "INI file '" + path + "' is larger than " + std::to_string(kMaxIniFileBytes) + " bytes");
    } else {
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = errno;
                break;
            }
            if (got == 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
            if (bytes.size() > kMaxIniFileBytes) {
                ::close(fd);
                throw ResultError(kInvalidData,
                                  "INI file '" + path + "' is larger than " + std::to_string(kMaxIniFileBytes) +
                                      " bytes");
            }
        }
    }
    ::close(fd);
    if (error != 0) {
        ThrowFileError(error, "cannot read INI file", path);
    }
    try {
        return Parse(bytes);
    } catch (const ResultError& e) {
        throw ResultError(e.code(), "INI file '" + path + "': " + e.what());
    }
}

int IniProfile::FindSection(std::string_view section) const
{
    const std::string_view wanted = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (ParseHeader(lines_[i].text, &name) && SameName(name, wanted)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int IniProfile::FindKey(int sectionLine, std::string_view key) const
{
    const std::string_view wanted = Trim(key);
    const int end = SectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i) {
        std::string_view name;
        std::size_t equals = 0;
        if (ParseKey(lines_[i].text, &name, &equals) && SameName(name, wanted)) {
            return i;
        }
    }
    return -1;
}

int IniProfile::SectionEnd(int sectionLine) const
{
    for (std::size_t i = static_cast<std::size_t>(sectionLine) + 1; i < lines_.size(); ++i) {
        std::string_view name;
        if (ParseHeader(lines_[i].text, &name)) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(lines_.size());
}

bool IniProfile::Find(std::string_view section, std::string_view key, std::string* value) const
{
    const int sectionLine = FindSection(section);
    if (sectionLine < 0) {
        return false;
    }
    const int keyLine = FindKey(sectionLine, key);
    if (keyLine < 0) {
        return false;
    }
    if (value != nullptr) {
        const std::string& text = lines_[keyLine].text;
        value->assign(KeyValue(text, text.find('=')));
    }
    return true;
}

std::string IniProfile::GetString(std::string_view section, std::string_view key, std::string_view defaultText) const
{
    std::string value;
    if (Find(section, key, &value)) {
        return value;
    }
    while (!defaultText.empty() && IsBlank(defaultText.back())) {
        defaultText.remove_suffix(1);
    }
    return std::string(defaultText);
}

std::int32_t IniProfile::GetInt(std::string_view section, std::string_view key, std::int32_t defaultValue) const
{
    std::string value;
    if (!Find(section, key, &value) || value.empty()) {
        return defaultValue;
    }
    return ParseProfileInt(value);
}

void IniProfile::InsertLine(int index, std::string text)
{
    // The line before the new one needs a line end of its own.
    if (index > 0 && lines_[index - 1].end.empty()) {
        lines_[index - 1].end = newline_;
    }
    lines_.insert(lines_.begin() + index, Line{std::move(text), newline_});
}

void IniProfile::SetString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string_view sectionName = Trim(section);
    const std::string_view keyName = Trim(key);
    if (sectionName.empty() || HasLineBreak(section) || section.find(']') != std::string_view::npos) {
        throw ResultError(kInvalidArg, "INI section name '" + std::string(section) + "' is not valid");
    }
    if (keyName.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos || keyName.front() == ';' ||
        keyName.front() == '[') {
        throw ResultError(kInvalidArg, "INI key name '" + std::string(key) + "' is not valid");
    }
    if (HasLineBreak(value)) {
        throw ResultError(kInvalidArg, "INI value for key '" + std::string(key) + "' contains a line break");
    }

    const int sectionLine = FindSection(sectionName);
    if (sectionLine < 0) {
        std::string header;
        header += '[';
        header += sectionName;
        header += ']';
        InsertLine(static_cast<int>(lines_.size()), std::move(header));
        InsertLine(static_cast<int>(lines_.size()), KeyLine(keyName, value));
        return;
    }
    const int keyLine = FindKey(sectionLine, keyName);
    if (keyLine >= 0) {
        // Keep the key as spelled in the file and the spacing before the value.
        std::string& text = lines_[keyLine].text;
        std::size_t start = text.find('=') + 1;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) {
            ++start;
        }
        text.replace(start, std::string::npos, value);
        return;
    }
    // After the section's last line that is neither blank nor a comment, so blank
    // lines and comments leading to the next section stay in front of it.
    int insertAt = sectionLine + 1;
    const int end = SectionEnd(sectionLine);
    for (int i = end - 1; i > sectionLine; --i) {
        const std::string_view text = Trim(lines_[i].text);
        if (!text.empty() && text.front() != ';') {
            insertAt = i + 1;
            break;
        }
    }
    InsertLine(insertAt, KeyLine(keyName, value));
}

std::string IniProfile::Text() const
{
    std::string text = bom_ ? "\xEF\xBB\xBF" : "";
    for (const Line& line : lines_) {
        text += line.text;
        text += line.end;
    }
    return text;
}

void IniProfile::WriteFile(const std::string& path, RenameFunction rename) const
{
    ReplaceFileAtomically(path, Text(), rename);
}

void ReplaceFileAtomically(const std::string& path, std::string_view bytes, RenameFunction rename)
{
    if (rename == nullptr) {
        rename = &DefaultRename;
    }
    if (path.empty()) {
        throw ResultError(kInvalidArg, "cannot write a file with an empty path");
    }

    // Replace the target of a symbolic link, not the link itself.
    std::string target = path;
    struct stat info {};
    bool existed = ::lstat(path.c_str(), &info) == 0;
    if (existed && S_ISLNK(info.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            ThrowFileError(errno, "cannot resolve the symbolic link", path);
        }
        target = resolved;
        std::free(resolved);
        existed = ::stat(target.c_str(), &info) == 0;
    }
    if (existed && S_ISDIR(info.st_mode)) {
        ThrowFileError(EISDIR, "cannot replace", target);
    }

    // A fresh name beside the target; O_EXCL makes sure it is ours alone.
    static std::atomic<unsigned> serial{0};
    const std::string folder = ParentFolder(target);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), serial.fetch_add(1));
        temporary = target + suffix;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            ThrowFileError(errno, "cannot create a temporary file in", folder);
        }
    }
    if (fd < 0) {
        ThrowFileError(EEXIST, "cannot create a temporary file in", folder);
    }

    int error = 0;
    std::string step;
    if (existed && ::fchmod(fd, info.st_mode & 07777) != 0) {
        error = errno;
        step = "cannot set the permissions of";
    } else if (!WriteAll(fd, bytes)) {
        error = errno;
        step = "cannot write";
    } else if (::fsync(fd) != 0) {
        error = errno;
        step = "cannot flush";
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        step = "cannot close";
    }
    errno = 0;
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno != 0 ? errno : EIO;
        step = "cannot rename the temporary file over";
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        ThrowFileError(error, step, target);
    }

    // Make the rename itself durable; the new file is in place either way.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

std::int32_t ReadProfileInt(std::string_view section, std::string_view key, std::int32_t defaultValue,
                            const std::string& path)
{
    try {
        return IniProfile::ReadFile(path).GetInt(section, key, defaultValue);
    } catch (const ResultError&) {
        return defaultValue;
    }
}

std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view defaultText,
                              const std::string& path)
{
    try {
        return IniProfile::ReadFile(path).GetString(section, key, defaultText);
    } catch (const ResultError&) {
        return IniProfile().GetString(section, key, defaultText);
    }
}

HRESULT WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                           const std::string& path, RenameFunction rename)
{
    try {
        IniProfile profile = IniProfile::ReadFile(path);
        profile.SetString(section, key, value);
        profile.WriteFile(path, rename);
        return kOk;
    } catch (const ResultError& e) {
        return e.code();
    }
}

}  // namespace kanvo
