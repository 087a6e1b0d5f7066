/*
 * Holds INI text as one UTF-8 string and looks up or edits values directly in it, so comments,
 * spacing and order around an edit survive. Adopt takes raw file bytes, strips a byte order mark,
 * decodes UTF-16 and notes encoding and line-end style; Text turns the string back into such bytes
 * for WriteFile. No index is kept: a lookup scans for the section header, then for the key up to
 * the next header. Lines travel between the helpers as byte offsets into the text, which go stale
 * once it is edited. The free profile functions load the file on each call and turn a ResultError
 * into a default or a code.
 */
#include "os/ini_profile.h"

#include <limits>

#include "core/utf16.h"

namespace kanvo {

namespace {

// Leaves out the line feed, which ends a line and so is never part of one; ParseProfileInt has to
// test for it separately.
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

// Only A to Z are folded. Bytes of non-ASCII UTF-8 characters must match exactly, so names that
// differ in the case of an accented letter are different names.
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
    // The first closing bracket ends the name and whatever follows is ignored: "[net] ; main"
    // gives "net". "[]" is still a header, with an empty name.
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
    // Searched in the untrimmed line, so that the offset fits the line the caller holds: in "  a =
    // 1" it is 4.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    *name = Trim(line.substr(0, eq));
    *equals = eq;
    // A line such as "= 5" is refused here, after both outputs were already set; callers must not
    // use them when the result is false.
    return !name->empty();
}

// The value of a key line: trimmed, without one matching pair of enclosing quotes.
std::string_view KeyValue(std::string_view line, std::size_t equals)
{
    std::string_view value = Trim(line.substr(equals + 1));
    // The size test keeps a lone quote from counting as both ends of a pair. Blanks inside the
    // quotes are kept, and just the outer pair goes: ""a"" becomes "a" with its inner quotes.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The value goes in exactly as given. As KeyValue trims on reading, a value whose outer blanks
// matter has to arrive already enclosed in quotes.
std::string KeyLine(std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line += key;
    line += '=';
    line += value;
    return line;
}
}  // namespace

// Reads blanks, one optional sign, then digits up to the first other character: "12abc" gives 12,
// "0x10" gives 0, and text without leading digits gives 0.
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
        // Growth stops once the magnitude exceeds 2,147,483,648, so it can reach at most
        // 21,474,836,489. Further digits are still consumed but change nothing, since the value is
        // already bound to be clamped below.
        if (magnitude <= kLimit) {
            magnitude = magnitude * 10 + (text[i] - '0');
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Out-of-range numbers saturate instead of wrapping: "99999999999" gives 2147483647, and with
    // a minus sign -2147483648.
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
    // Set for empty bytes too. ReadFile returns a default-constructed profile for a missing path
    // without coming through here.
    profile.exists_ = true;
    if (bytes.size() >= 2 &&
        ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        const bool little = bytes[0] == '\xFF';
        // The mark itself takes two bytes, so the parity of the whole size is that of the text
        // after it: 5 bytes would be the mark and one and a half units.
        if (bytes.size() % 2 != 0) {
            throw ResultError(kInvalidData,
                              "INI text is UTF-16 but has an odd number of bytes (" + std::to_string(bytes.size()) +
                                  "): its last character is cut off");
        }
        std::u16string units((bytes.size() - 2) / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i) {
            const auto first = static_cast<unsigned char>(bytes[2 + 2 * i]);
            const auto second = static_cast<unsigned char>(bytes[3 + 2 * i]);
            // The bytes were made unsigned first, so that values from 0x80 up are not
            // sign-extended into the other half. Bytes 41 00 in little-endian order and 00 41 in
            // big-endian order both give 0x0041.
            units[i] = static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
        }
        // Swapping with an empty string gives the buffer back at once, whereas clear() may keep it
        // allocated during the conversion.
        std::string().swap(bytes);  // the UTF-8 text takes its place
        profile.text_ = Utf8FromUtf16(units);
        profile.encoding_ = little ? Encoding::kUtf16Le : Encoding::kUtf16Be;
    } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // The mark is cut off so that a header on the first line starts with its bracket; the flag
        // lets Text put it back.
        profile.bom_ = true;
        bytes.erase(0, 3);
        profile.text_ = std::move(bytes);
    } else {
        profile.text_ = std::move(bytes);
    }
    // New lines follow the style of the file's first line end.
    const std::size_t lf = profile.text_.find('\n');
    // Text without a line feed leaves newline_ at its initial value.
    if (lf != std::string::npos) {
        profile.newline_ = (lf > 0 && profile.text_[lf - 1] == '\r') ? "\r\n" : "\n";
    }
    return profile;
}

// Splits off the line end: for "a=1\r\nb" and start 0, length is 3 and endLength 2. A last line
// without a line feed runs to the end of the text. The start must not lie past that end, or the
// length would wrap around.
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
    // The length test keeps the look back inside this line; at offset 0 an empty line has no
    // character before its line feed.
    if (line.length > 0 && text_[lf - 1] == '\r') {
        --line.length;
        line.endLength = 2;
    }
    return line;
}

// The view points into text_ and is valid only until the text is next changed.
std::string_view IniProfile::LineText(const Line& line) const noexcept
{
    return std::string_view(text_).substr(line.start, line.length);
}

std::size_t IniProfile::LineStartOf(std::size_t offset, std::size_t from) const noexcept
{
    // The search starts one before offset, so a line feed at offset itself counts as the end of
    // its own line. In "[a]\nk=1", offset 5 gives 4. The result is never before from, which
    // callers pass as a line start.
    const std::size_t lf = offset == 0 ? std::string::npos : text_.rfind('\n', offset - 1);
    return lf == std::string::npos || lf + 1 < from ? from : lf + 1;
}

// The mark may stand anywhere in the line found, so the result is only a candidate that the caller
// still has to parse.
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
        // The parse rejects lines like "a[1]=x", which merely contain the bracket. Of several
        // sections with the same name, the first one wins.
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
    // The comparison with end must also stop the loop on kNone, so kNone has to be larger than any
    // offset in the text.
    for (std::size_t at = NextLineWith(LineAt(sectionStart).Next(), '='); at < end;
         at = NextLineWith(LineAt(at).Next(), '=')) {
        std::string_view name;
        std::size_t equals = 0;
        // A commented-out key such as ";a=1" has an equals sign too, but ParseKey refuses it. The
        // first of duplicate keys wins.
        if (ParseKey(LineText(LineAt(at)), &name, &equals) && SameName(name, wanted)) {
            return at;
        }
    }
    return kNone;
}

// Gives the offset of the next real header, or the size of the text for the last section. A
// bracket within a value does not end the section.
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

// On false, value is left untouched; a null value just asks whether the key exists. A key that
// stands only in a later section of the same name is not found.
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
        // Repeats the search ParseKey made on this same untrimmed line, so it finds the same
        // equals sign.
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
    // Only trailing blanks of the default are dropped, leading ones stay. A key that is present
    // with an empty value returned above with "", not with the default.
    while (!defaultText.empty() && IsBlank(defaultText.back())) {
        defaultText.remove_suffix(1);
    }
    return std::string(defaultText);
}

std::int32_t IniProfile::GetInt(std::string_view section, std::string_view key, std::int32_t defaultValue) const
{
    std::string value;
    // "port=" gives the default, but "port=abc" gives 0, because a non-empty value always goes to
    // the number parser.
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
    // With "\n" as line end, adding "b=2" at offset 3 of "a=1" gives "a=1\nb=2\n".
    if (offset > 0 && text_[offset - 1] != '\n') {
        piece += newline_;
    }
    piece += text;
    piece += newline_;
    text_.insert(offset, piece);
}

// All arguments are checked before the text is touched, so a rejected call changes nothing. Then
// the key gets a new section at the end, a new value in its existing line, or a new line in its
// section.
void IniProfile::SetString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string_view sectionName = Trim(section);
    const std::string_view keyName = Trim(key);
    // A closing bracket would cut the name short on reading: "a]b" written as "[a]b]" comes back
    // as "a". Line breaks are looked for in the untrimmed name, since Trim would hide a carriage
    // return at its ends.
    if (sectionName.empty() || HasLineBreak(section) || section.find(']') != std::string_view::npos) {
        throw ResultError(kInvalidArg, "INI section name '" + std::string(section) + "' is not valid");
    }
    // Each of these names would be read back as something else: split at its first equals sign, or
    // taken for a comment or a header.
    if (keyName.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos || keyName.front() == ';' ||
        keyName.front() == '[') {
        throw ResultError(kInvalidArg, "INI key name '" + std::string(key) + "' is not valid");
    }
    if (HasLineBreak(value)) {
        throw ResultError(kInvalidArg, "INI value for key '" + std::string(key) + "' contains a line break");
    }
    if (encoding_ != Encoding::kUtf8) {
        // Checked here so that Text() can always give the file's encoding.
        try {
            (void)Utf16FromUtf8(section);
            (void)Utf16FromUtf8(key);
            (void)Utf16FromUtf8(value);
        } catch (const ResultError&) {
            throw ResultError(kInvalidArg,
                              "INI key '" + std::string(key) +
                                  "' or its value is not UTF-8 text, which a UTF-16 file cannot hold");
        }
    }

    const std::size_t sectionStart = FindSection(sectionName);
    if (sectionStart == kNone) {
        std::string header;
        header += '[';
        header += sectionName;
        header += ']';
        InsertLine(text_.size(), header);
        // The size is taken anew after the header went in, which puts the key line right below it.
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
        // Everything after the kept spacing is replaced, old quotes and trailing blanks included,
        // while the line end lies outside the length and stays. Setting 8080 in "Port = 80  "
        // gives "Port = 8080".
        text_.replace(line.start + start, line.length - start, value);
        return;
    }
    // After the section's last line that is neither blank nor a comment, so blank
    // lines and comments leading to the next section stay in front of it. The
    // search goes backwards from the section's end, over those lines only.
    const std::size_t first = LineAt(sectionStart).Next();
    // Stays right below the header when the section holds nothing but blank lines and comments.
    std::size_t insertAt = first;
    for (std::size_t end = SectionEnd(sectionStart); end > first;) {
        // The character before end belongs to the preceding line, so this steps back one line. In
        // "[a]\nx=1\n\n; n\n[b]\n" end goes from 13 to 9 to 8, where "x=1" is found, and the new
        // line goes in at 8, ahead of the blank line.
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

// Reverses Adopt: UTF-16 text always gets its mark back, UTF-8 text only if it came with one.
std::string IniProfile::Text() const
{
    if (encoding_ != Encoding::kUtf8) {
        const std::u16string units = Utf16FromUtf8(text_);
        const bool little = encoding_ == Encoding::kUtf16Le;
        std::string bytes;
        bytes.reserve(2 + 2 * units.size());
        bytes += little ? "\xFF\xFE" : "\xFE\xFF";
        for (const char16_t unit : units) {
            const char low = static_cast<char>(unit & 0xFF);
            const char high = static_cast<char>(unit >> 8);
            // The letter A, 0x0041, becomes 41 00 in little-endian order and 00 41 in big-endian
            // order.
            bytes += little ? low : high;
            bytes += little ? high : low;
        }
        return bytes;
    }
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
    const std::string bytes = Text();
    // Measured on the encoded bytes, as ReadFile applies the same limit to the size on disk; ASCII
    // text takes twice its length in UTF-16.
    if (bytes.size() > kMaxIniFileBytes) {
        throw ResultError(kInvalidData,
                          "INI file '" + path + "' would become larger than " + std::to_string(kMaxIniFileBytes) +
                              " bytes, which it could not be read back; it is left as it was");
    }
    WriteFileContents(path, bytes, calls);
}

std::int32_t ReadProfileInt(std::string_view section, std::string_view key, std::int32_t defaultValue,
                            const std::string& path)
{
    try {
        return IniProfile::ReadFile(path).GetInt(section, key, defaultValue);
    } catch (const ResultError&) {
        // A file that cannot be read or decoded counts like a missing key. Exceptions other than
        // ResultError pass through.
        return defaultValue;
    }
}

std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view defaultText,
                              const std::string& path)
{
    try {
        return IniProfile::ReadFile(path).GetString(section, key, defaultText);
    } catch (const ResultError&) {
        // Asking an empty profile gives the default the same trimming of trailing blanks as when
        // the file was read but lacks the key.
        return IniProfile().GetString(section, key, defaultText);
    }
}

HRESULT WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                           const std::string& path, const FileCalls& calls)
{
    try {
        // A missing file yields an empty profile, so the write can create it. Any other read
        // failure leaves through the catch before anything is written.
        IniProfile profile = IniProfile::ReadFile(path);
        profile.SetString(section, key, value);
        profile.WriteFile(path, calls);
        return kOk;
    } catch (const ResultError& e) {
        return e.code();
    }
}

}  // namespace kanvo
