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

#include "os/module_path.h"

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

// Closes a descriptor at the end of its scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const noexcept { return fd_; }
    // Closes now; the error number of a failed close, or 0.
    int Close() noexcept
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

[[noreturn]] void ThrowNotRegular(const std::string& path, mode_t mode)
{
    throw ResultError(kAccessDenied, "'" + path + "' is " + KindOf(mode) + ", not a regular file");
}

[[noreturn]] void ThrowTooLarge(const std::string& path)
{
    throw ResultError(kInvalidData,
                      "INI file '" + path + "' is larger than " + std::to_string(kMaxIniFileBytes) + " bytes");
}

// Reads a whole file of the expected size into bytes; the error number of a
// failed read, EFBIG when it grows past the INI size limit, or 0.
int ReadAll(int fd, std::size_t expected, std::string* bytes)
{
    bytes->resize(expected);
    std::size_t done = 0;
    char more[4096];
    for (;;) {
        // Into the space measured, then (the file may have grown since) beyond it.
        const bool within = done < bytes->size();
        char* into = within ? bytes->data() + done : more;
        const ssize_t got = ::read(fd, into, within ? bytes->size() - done : sizeof more);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            break;
        }
        if (!within) {
            if (done + static_cast<std::size_t>(got) > kMaxIniFileBytes) {
                return EFBIG;
            }
            bytes->append(more, static_cast<std::size_t>(got));
        }
        done += static_cast<std::size_t>(got);
    }
    bytes->resize(done);
    return 0;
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

int SystemCreateTemporary(const char* path, unsigned mode)
{
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
}

int SystemRename(const char* from, const char* to) { return std::rename(from, to); }

int SystemAllocate(int fd, std::int64_t length)
{
    // Reserving without growing the file keeps its old content as it is should
    // the rewrite stop right after; file systems without that grow it instead.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0) {
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        return errno;
    }
    return ::posix_fallocate(fd, 0, static_cast<off_t>(length));
}

long SystemPwrite(int fd, const void* data, std::size_t size, std::int64_t offset)
{
    return ::pwrite(fd, data, size, static_cast<off_t>(offset));
}

int SystemTruncate(int fd, std::int64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)); }

int SystemSync(int fd) { return ::fsync(fd); }

// The calls to make: the given ones, the system's where none is given.
FileCalls Resolve(const FileCalls& given)
{
    FileCalls calls = given;
    calls.createTemporary = calls.createTemporary ? calls.createTemporary : &SystemCreateTemporary;
    calls.rename = calls.rename ? calls.rename : &SystemRename;
    calls.allocate = calls.allocate ? calls.allocate : &SystemAllocate;
    calls.pwrite = calls.pwrite ? calls.pwrite : &SystemPwrite;
    calls.truncate = calls.truncate ? calls.truncate : &SystemTruncate;
    calls.sync = calls.sync ? calls.sync : &SystemSync;
    return calls;
}

// Writes all bytes at offset, resuming after partial writes and interruptions;
// the error number of a failure, or 0.
int WriteAllAt(const FileCalls& calls, int fd, std::string_view bytes, std::int64_t offset)
{
    while (!bytes.empty()) {
        const long done = calls.pwrite(fd, bytes.data(), bytes.size(), offset);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (done == 0) {
            return EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
        offset += done;
    }
    return 0;
}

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

IniProfile IniProfile::Parse(std::string_view bytes) { return Adopt(std::string(bytes)); }

IniProfile IniProfile::Adopt(std::string bytes)
{
    IniProfile profile;
    profile.exists_ = true;
    if (bytes.size() >= 2 &&
        ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        throw ResultError(kInvalidData, "INI text is UTF-16, which is not supported");
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        profile.bom_ = true;
        bytes.erase(0, 3);
    }
    profile.text_ = std::move(bytes);
    // New lines follow the style of the file's first line end.
    const std::size_t lf = profile.text_.find('\n');
    if (lf != std::string::npos) {
        profile.newline_ = (lf > 0 && profile.text_[lf - 1] == '\r') ? "\r\n" : "\n";
    }
    return profile;
}

IniProfile IniProfile::ReadFile(const std::string& path)
{
    // Without O_NONBLOCK the open itself waits for a writer when the path names a
    // FIFO; the descriptor then tells what the path really is.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return IniProfile();
        }
        ThrowFileError(error, "cannot open INI file", path);
    }
    const FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ThrowFileError(errno, "cannot read INI file", path);
    }
    if (!S_ISREG(info.st_mode)) {
        ThrowNotRegular(path, info.st_mode);
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxIniFileBytes) {
        ThrowTooLarge(path);
    }
    std::string bytes;
    const int error = ReadAll(fd, static_cast<std::size_t>(info.st_size), &bytes);
    if (error == EFBIG) {
        ThrowTooLarge(path);
    }
    if (error != 0) {
        ThrowFileError(error, "cannot read INI file", path);
    }
    try {
        return Adopt(std::move(bytes));
    } catch (const ResultError& e) {
        throw ResultError(e.code(), "INI file '" + path + "': " + e.what());
    }
}

IniProfile::Line IniProfile::LineAt(std::size_t start) const noexcept
{
    Line line;
    line.start = start;
    const std::size_t lf = text_.find('\n', start);
    if (lf == std::string::npos) {
        line.length = text_.size() - start;
        return line;
    }
    line.length = lf - start;
    line.endLength = 1;
    if (line.length > 0 && text_[lf - 1] == '\r') {
        --line.length;
        line.endLength = 2;
    }
    return line;
}

std::string_view IniProfile::LineText(const Line& line) const noexcept
{
    return std::string_view(text_).substr(line.start, line.length);
}

std::size_t IniProfile::LineStartOf(std::size_t offset, std::size_t from) const noexcept
{
    const std::size_t lf = offset == 0 ? std::string::npos : text_.rfind('\n', offset - 1);
    return lf == std::string::npos || lf + 1 < from ? from : lf + 1;
}

std::size_t IniProfile::NextLineWith(std::size_t from, char mark) const noexcept
{
    const std::size_t at = from < text_.size() ? text_.find(mark, from) : std::string::npos;
    return at == std::string::npos ? kNone : LineStartOf(at, from);
}

std::size_t IniProfile::FindSection(std::string_view section) const
{
    // Only a line with a '[' can be a header: jump from one such line to the next,
    // so that runs of other lines cost no more than a search for the character.
    const std::string_view wanted = Trim(section);
    for (std::size_t at = NextLineWith(0, '['); at != kNone; at = NextLineWith(LineAt(at).Next(), '[')) {
        std::string_view name;
        if (ParseHeader(LineText(LineAt(at)), &name) && SameName(name, wanted)) {
            return at;
        }
    }
    return kNone;
}

std::size_t IniProfile::FindKey(std::size_t sectionStart, std::string_view key) const
{
    // Only a line with a '=' can be a key line.
    const std::string_view wanted = Trim(key);
    const std::size_t end = SectionEnd(sectionStart);
    for (std::size_t at = NextLineWith(LineAt(sectionStart).Next(), '='); at < end;
         at = NextLineWith(LineAt(at).Next(), '=')) {
        std::string_view name;
        std::size_t equals = 0;
        if (ParseKey(LineText(LineAt(at)), &name, &equals) && SameName(name, wanted)) {
            return at;
        }
    }
    return kNone;
}

std::size_t IniProfile::SectionEnd(std::size_t sectionStart) const
{
    for (std::size_t at = NextLineWith(LineAt(sectionStart).Next(), '['); at != kNone;
         at = NextLineWith(LineAt(at).Next(), '[')) {
        std::string_view name;
        if (ParseHeader(LineText(LineAt(at)), &name)) {
            return at;
        }
    }
    return text_.size();
}

bool IniProfile::Find(std::string_view section, std::string_view key, std::string* value) const
{
    const std::size_t sectionStart = FindSection(section);
    if (sectionStart == kNone) {
        return false;
    }
    const std::size_t keyStart = FindKey(sectionStart, key);
    if (keyStart == kNone) {
        return false;
    }
    if (value != nullptr) {
        const std::string_view text = LineText(LineAt(keyStart));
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

void IniProfile::InsertLine(std::size_t offset, std::string_view text)
{
    // Lines start at the beginning of the text or after a line feed; an offset
    // anywhere else is the end of a last line without a line end, which then
    // needs one of its own.
    std::string piece;
    piece.reserve(newline_.size() * 2 + text.size());
    if (offset > 0 && text_[offset - 1] != '\n') {
        piece += newline_;
    }
    piece += text;
    piece += newline_;
    text_.insert(offset, piece);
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

    const std::size_t sectionStart = FindSection(sectionName);
    if (sectionStart == kNone) {
        std::string header;
        header += '[';
        header += sectionName;
        header += ']';
        InsertLine(text_.size(), header);
        InsertLine(text_.size(), KeyLine(keyName, value));
        return;
    }
    const std::size_t keyStart = FindKey(sectionStart, keyName);
    if (keyStart != kNone) {
        // Keep the key as spelled in the file and the spacing before the value.
        const Line line = LineAt(keyStart);
        const std::string_view text = LineText(line);
        std::size_t start = text.find('=') + 1;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) {
            ++start;
        }
        text_.replace(line.start + start, line.length - start, value);
        return;
    }
    // After the section's last line that is neither blank nor a comment, so blank
    // lines and comments leading to the next section stay in front of it. The
    // search goes backwards from the section's end, over those lines only.
    const std::size_t first = LineAt(sectionStart).Next();
    std::size_t insertAt = first;
    for (std::size_t end = SectionEnd(sectionStart); end > first;) {
        const std::size_t start = LineStartOf(end - 1, first);
        const std::string_view text = Trim(LineText(LineAt(start)));
        if (!text.empty() && text.front() != ';') {
            insertAt = end;
            break;
        }
        end = start;
    }
    InsertLine(insertAt, KeyLine(keyName, value));
}

std::string IniProfile::Text() const
{
    std::string text;
    text.reserve((bom_ ? 3 : 0) + text_.size());
    if (bom_) {
        text = "\xEF\xBB\xBF";
    }
    text += text_;
    return text;
}

void IniProfile::WriteFile(const std::string& path, const FileCalls& calls) const
{
    if ((bom_ ? 3 : 0) + text_.size() > kMaxIniFileBytes) {
        throw ResultError(kInvalidData,
                          "INI file '" + path + "' would become larger than " + std::to_string(kMaxIniFileBytes) +
                              " bytes, which it could not be read back; it is left as it was");
    }
    WriteFileContents(path, Text(), calls);
}

namespace {

// Writes bytes into a fresh temporary file beside target and renames it over
// target. old is the file being replaced (nullptr for none): the new one gets its
// owner and permission bits. Returns false, having changed nothing, when the
// temporary file cannot be made in the folder or given the old owner, so that
// the caller can rewrite the old file in place instead.
bool ReplaceAtomically(const std::string& target, std::string_view bytes, const struct stat* old,
                       const FileCalls& calls)
{
    static std::atomic<unsigned> serial{0};
    const std::string folder = ParentFolder(target);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), serial.fetch_add(1));
        temporary = target + suffix;
        fd = calls.createTemporary(temporary.c_str(), old != nullptr ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) {
            const int error = errno;
            if (old != nullptr && (error == EACCES || error == EPERM)) {
                return false;
            }
            ThrowFileError(error, "cannot create a temporary file in", folder);
        }
    }
    if (fd < 0) {
        ThrowFileError(EEXIST, "cannot create a temporary file in", folder);
    }
    FileDescriptor file(fd);

    int error = 0;
    std::string step;
    if (old != nullptr) {
        struct stat mine {};
        if (::fstat(fd, &mine) == 0 && (mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) &&
            ::fchown(fd, old->st_uid, old->st_gid) != 0) {
            file.Close();
            ::unlink(temporary.c_str());
            return false;
        }
        // After the owner: changing it clears the set-user and set-group bits.
        if (::fchmod(fd, old->st_mode & 07777) != 0) {
            error = errno;
            step = "cannot set the permissions of";
        }
    }
    if (error == 0 && (error = WriteAllAt(calls, fd, bytes, 0)) != 0) {
        step = "cannot write";
    } else if (error == 0 && calls.sync(fd) != 0) {
        error = errno;
        step = "cannot flush";
    }
    const int closeError = file.Close();
    if (error == 0 && closeError != 0) {
        error = closeError;
        step = "cannot close";
    }
    errno = 0;
    if (error == 0 && calls.rename(temporary.c_str(), target.c_str()) != 0) {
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
    return true;
}

// Rewrites the open file in place (see the header); fd is open for reading and
// writing at offset 0.
void RewriteInPlace(FileDescriptor& file, const std::string& target, std::string_view bytes, const FileCalls& calls)
{
    const int fd = file.Get();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ThrowFileError(errno, "cannot write", target);
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxIniFileBytes) {
        ThrowTooLarge(target);
    }
    // The old content, to be written back should the rewrite fail on the way.
    std::string old;
    int error = ReadAll(fd, static_cast<std::size_t>(info.st_size), &old);
    if (error == EFBIG) {
        ThrowTooLarge(target);
    }
    if (error != 0) {
        ThrowFileError(error, "cannot read", target);
    }
    const auto restore = [&] {
        static const FileCalls system = Resolve({});
        WriteAllAt(system, fd, old, 0);
        ::ftruncate(fd, static_cast<off_t>(old.size()));
        ::fsync(fd);
    };

    if (bytes.size() > old.size()) {
        error = calls.allocate(fd, static_cast<std::int64_t>(bytes.size()));
        if (error != 0) {
            ::ftruncate(fd, static_cast<off_t>(old.size()));  // in case it grew part of the way
            ThrowFileError(error, "cannot reserve the space to rewrite", target);
        }
    }
    std::string step;
    if ((error = WriteAllAt(calls, fd, bytes, 0)) != 0) {
        step = "cannot write";
    } else if (bytes.size() < old.size() && calls.truncate(fd, static_cast<std::int64_t>(bytes.size())) != 0) {
        error = errno;
        step = "cannot shorten";
    } else if (calls.sync(fd) != 0) {
        error = errno;
        step = "cannot flush";
    }
    if (error != 0) {
        restore();
        ThrowFileError(error, step, target);
    }
    if ((error = file.Close()) != 0) {
        ThrowFileError(error, "cannot close", target);
    }
}

}  // namespace

void WriteFileContents(const std::string& path, std::string_view bytes, const FileCalls& given)
{
    const FileCalls calls = Resolve(given);
    if (path.empty()) {
        throw ResultError(kInvalidArg, "cannot write a file with an empty path");
    }

    // Write into the target of a symbolic link, and keep the link.
    std::string target = path;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            ThrowFileError(errno, "cannot write", path);
        }
        ReplaceAtomically(target, bytes, nullptr, calls);
        return;
    }
    if (S_ISLNK(info.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            const int error = errno;
            if (error == ENOENT) {
                throw ResultError(kFileNotFound,
                                  "the symbolic link '" + path +
                                      "' points to a file that does not exist; nothing was written");
            }
            ThrowFileError(error, "cannot resolve the symbolic link", path);
        }
        target = resolved;
        std::free(resolved);
        if (::stat(target.c_str(), &info) != 0) {
            ThrowFileError(errno, "cannot write", target);
        }
    }
    if (!S_ISREG(info.st_mode)) {
        ThrowNotRegular(target, info.st_mode);
    }
    if ((info.st_mode & 0222) == 0) {
        throw ResultError(kAccessDenied, "'" + target + "' is read-only; it is left as it was");
    }
    // Whether this process may write the file is the system's answer to this open;
    // the descriptor also serves a rewrite in place.
    const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        ThrowFileError(errno, "cannot write", target);
    }
    FileDescriptor file(fd);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        ThrowFileError(errno, "cannot write", target);
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
        throw ResultError(kFail, "'" + target + "' changed while it was being written; nothing was written");
    }
    if (opened.st_nlink > 1 || !ReplaceAtomically(target, bytes, &opened, calls)) {
        RewriteInPlace(file, target, bytes, calls);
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
                           const std::string& path, const FileCalls& calls)
{
    try {
        IniProfile profile = IniProfile::ReadFile(path);
        profile.SetString(section, key, value);
        profile.WriteFile(path, calls);
        return kOk;
    } catch (const ResultError& e) {
        return e.code();
    }
}

}  // namespace kanvo
