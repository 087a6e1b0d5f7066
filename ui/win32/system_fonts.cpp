/*
 * Finds the font files Windows knows by joining two sources: the registry's Fonts values, which
 * tie face names to files, and GDI, which tells which families support Japanese but not where they
 * are stored. Names from both are lower-cased so that they can be compared. The resulting lists
 * are in order of preference and name a file once, as AddOnce drops repeats. When a source cannot
 * be read the lists get shorter; no error is reported.
 */
#include "ui/win32/system_fonts.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <set>

#include "core/utf16.h"

namespace kanvo {

namespace {

std::wstring WideOf(const std::string& utf8)
{
    const std::u16string units = Utf16FromUtf8(utf8);
    // Copied unit by unit, which is right because wchar_t on Windows holds UTF-16 as well.
    return std::wstring(units.begin(), units.end());
}

std::string Utf8Of(std::wstring_view wide) { return Utf8FromUtf16(std::u16string(wide.begin(), wide.end())); }

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// One value of a Fonts key: "MS Gothic & MS UI Gothic & MS PGothic (TrueType)"
// = "msgothic.ttc".
struct ListedFont {
    std::vector<std::wstring> faces;  // lower case
    std::wstring file;                // absolute
    bool outline = false;             // TrueType or OpenType
};

// The face names of a value name: the kind in parentheses cut off, split at " & ".
std::vector<std::wstring> FaceNames(std::wstring name)
{
    // Searches from the end, so only the last parenthesis is cut and earlier ones stay part of the
    // name.
    const std::size_t kind = name.rfind(L" (");
    if (kind != std::wstring::npos && name.back() == L')') name.resize(kind);
    std::vector<std::wstring> faces;
    // In "MS Gothic & MS UI Gothic" the first separator is at 9, so the next name starts at 12.
    // The last name ends at name.size(), which puts at beyond it and ends the loop. Empty pieces
    // are skipped.
    for (std::size_t at = 0; at <= name.size();) {
        std::size_t end = name.find(L" & ", at);
        if (end == std::wstring::npos) end = name.size();
        if (end > at) faces.push_back(Lower(name.substr(at, end - at)));
        at = end + 3;
    }
    return faces;
}

bool IsAbsolute(const std::wstring& path)
{
    // A drive with a slash, or a network path. "C:a.ttf" does not count, as it depends on the
    // drive's current folder.
    return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
        path.rfind(L"\\\\", 0) == 0;
}

void ReadFontsKey(HKEY root, const std::wstring& folder, std::vector<ListedFont>* fonts)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    // Registry value names have at most 16383 characters, so with the terminator each fits.
    std::vector<wchar_t> name(16384);
    std::vector<wchar_t> data(4096);
    for (DWORD index = 0;; ++index) {
        // RegEnumValueW overwrites both lengths with what it used, so they are set to the full
        // buffer sizes again for each value.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataBytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        const LONG status = ::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data.data()), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || nameLength == 0 ||
            name[0] == L'@') {
            continue;  // a value too long for a font's path, of another kind, or a vertical face
        }
        // The size is in bytes, and the stored string may or may not include its terminator, so
        // trailing nulls are stripped here.
        std::wstring file(data.data(), dataBytes / sizeof(wchar_t));
        while (!file.empty() && file.back() == L'\0') file.pop_back();
        if (file.empty()) continue;
        if (type == REG_EXPAND_SZ) {
            wchar_t expanded[MAX_PATH];
            const DWORD length = ::ExpandEnvironmentStringsW(file.c_str(), expanded, MAX_PATH);
            // The length counts the terminator, and one above MAX_PATH means the buffer was too
            // small. That is why length - 1 characters are taken below.
            if (length == 0 || length > MAX_PATH) continue;
            file.assign(expanded, length - 1);
        }
        // Fonts in the system's folder are listed by bare file name. Without a known folder such
        // an entry cannot be located and is left out.
        if (!IsAbsolute(file)) {
            if (folder.empty()) continue;
            file = folder + L"\\" + file;
        }
        ListedFont font;
        const std::wstring nameText(name.data(), nameLength);
        font.faces = FaceNames(nameText);
        // Taken from the whole value name, because FaceNames has cut the kind off its copy.
        const std::wstring lowerName = Lower(nameText);
        font.outline =
            lowerName.find(L"(truetype)") != std::wstring::npos || lowerName.find(L"(opentype)") != std::wstring::npos;
        font.file = std::move(file);
        fonts->push_back(std::move(font));
    }
    ::RegCloseKey(key);
}

// The user's own fonts (a per-user install, Windows 10 1809 and later) first,
// then the machine's.
std::vector<ListedFont> ListedFonts()
{
    const std::wstring folder = WideOf(SystemFontsFolder());
    std::vector<ListedFont> fonts;
    ReadFontsKey(HKEY_CURRENT_USER, folder, &fonts);
    ReadFontsKey(HKEY_LOCAL_MACHINE, folder, &fonts);
    return fonts;
}

int CALLBACK CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM context)
{
    // Names starting with @ are the vertical variants of families that are also listed without it.
    // The set absorbs a family reported more than once.
    if (font->lfFaceName[0] != L'@') {
        reinterpret_cast<std::set<std::wstring>*>(context)->insert(Lower(font->lfFaceName));
    }
    // Anything but zero continues the enumeration.
    return 1;
}

// The families GDI has for the Japanese (Shift JIS) character set, lower case.
std::set<std::wstring> JapaneseFamilies()
{
    std::set<std::wstring> families;
    const HDC dc = ::CreateCompatibleDC(nullptr);
    // With an empty set, SystemJapaneseFontFiles still finds the files of the requested family,
    // only not those of the others.
    if (dc == nullptr) return families;
    // The face name stays empty, which asks for every family that has the character set.
    LOGFONTW query{};
    query.lfCharSet = SHIFTJIS_CHARSET;
    ::EnumFontFamiliesExW(dc, &query, CollectFamily, reinterpret_cast<LPARAM>(&families), 0);
    ::DeleteDC(dc);
    return families;
}

// Whether a listed face name is `family` or one of its styles ("yu gothic
// regular" for "yu gothic").
bool IsOfFamily(const std::wstring& face, const std::wstring& family)
{
    // The space keeps "meiryox" from passing as "meiryo", while "meiryo bold" does. "meiryo ui"
    // passes too, so this only narrows down the files; SearchFile then compares the family name
    // inside each one exactly.
    return face == family ||
        (face.size() > family.size() && face.compare(0, family.size(), family) == 0 && face[family.size()] == L' ');
}

bool ListsFamily(const ListedFont& font, const std::wstring& family)
{
    return std::any_of(font.faces.begin(), font.faces.end(),
                       [&](const std::wstring& face) { return IsOfFamily(face, family); });
}

void AddOnce(const std::wstring& file, std::set<std::wstring>* seen, std::vector<std::string>* files)
{
    // Compared in lower case, as Windows file names ignore case, but stored in the spelling found
    // first.
    if (seen->insert(Lower(file)).second) files->push_back(Utf8Of(file));
}

}  // namespace

std::string SystemFontsFolder()
{
    wchar_t windows[MAX_PATH];
    const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH);
    // For a buffer that is too small the call returns the size it needs, so a length of MAX_PATH
    // or more means nothing usable was written.
    if (length == 0 || length >= MAX_PATH) {
        return std::string();
    }
    return Utf8Of(std::wstring_view(windows, length)) + "\\Fonts";
}

std::vector<std::string> SystemJapaneseFontFiles(const std::string& family)
{
    // GDI first: its start may bring the registry's list up to date (Wine adds
    // the fonts it found since the last start there).
    const std::set<std::wstring> japanese = JapaneseFamilies();
    const std::vector<ListedFont> fonts = ListedFonts();
    const std::wstring wanted = Lower(WideOf(family));
    std::set<std::wstring> seen;
    std::vector<std::string> files;
    // Two passes put the requested family's files ahead of the rest. A file that fits both keeps
    // its earlier place, because seen is shared.
    for (const ListedFont& font : fonts) {
        if (ListsFamily(font, wanted)) AddOnce(font.file, &seen, &files);
    }
    for (const ListedFont& font : fonts) {
        if (std::any_of(japanese.begin(), japanese.end(),
                        [&](const std::wstring& family) { return ListsFamily(font, family); })) {
            AddOnce(font.file, &seen, &files);
        }
    }
    return files;
}

std::vector<std::string> SystemOutlineFontFiles()
{
    std::set<std::wstring> seen;
    std::vector<std::string> files;
    // ListedFonts puts the user's fonts first, and that order carries over to the result.
    for (const ListedFont& font : ListedFonts()) {
        if (font.outline) AddOnce(font.file, &seen, &files);
    }
    return files;
}

}  // namespace kanvo
