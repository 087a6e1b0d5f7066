#include <windows.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/utf16.h"
#include "ui/text.h"

// The dialog font on Windows, without fontconfig: the requested family is looked
// for among the Japanese Gothic faces that Windows and common font packages put
// into the fonts folder (MS UI Gothic first), each file opened with FreeType and
// its faces compared by family name; without that family the first face found
// that has Japanese glyphs is taken. `configFile`, when given, names the fonts
// folder to search instead of the system's (tests).

namespace kanvo {

namespace {

// Font files that hold Japanese Gothic faces, in order of preference.
constexpr const char* kCandidates[] = {
    "msgothic.ttc", "YuGothR.ttc", "meiryo.ttc", "ipag.ttf", "ipagp.ttf", "msmincho.ttc",
};

std::string FontsFolder()
{
    wchar_t windows[MAX_PATH];
    const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return std::string();
    }
    const std::wstring_view folder(windows, length);
    return Utf8FromUtf16(std::u16string(folder.begin(), folder.end())) + "\\Fonts";
}

bool Exists(const std::string& path)
{
    const std::u16string units = Utf16FromUtf8(path);
    const std::wstring wide(units.begin(), units.end());
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

HRESULT MatchJapaneseFont(const std::string& family, FontFile* file, std::string* error, const std::string& configFile)
{
    const std::string folder = configFile.empty() ? FontsFolder() : configFile;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        *error = "FreeType could not be initialised";
        return kFail;
    }
    bool found = false;
    FontFile fallback;
    bool haveFallback = false;
    for (const char* name : kCandidates) {
        const std::string path = folder + "\\" + name;
        if (!Exists(path)) {
            continue;
        }
        FT_Long faces = 1;
        for (FT_Long index = 0; index < faces && !found; ++index) {
            FT_Face face = nullptr;
            if (FT_New_Face(library, path.c_str(), index, &face) != 0) {
                break;
            }
            faces = face->num_faces;
            const std::string faceFamily = face->family_name != nullptr ? face->family_name : "";
            // U+753B, the first glyph of the dialog's first label.
            const bool japanese = FT_Get_Char_Index(face, 0x753B) != 0;
            FT_Done_Face(face);
            if (!japanese) {
                continue;
            }
            if (faceFamily == family) {
                *file = FontFile{path, static_cast<int>(index), faceFamily};
                found = true;
            } else if (!haveFallback) {
                fallback = FontFile{path, static_cast<int>(index), faceFamily};
                haveFallback = true;
            }
        }
        if (found) {
            break;
        }
    }
    FT_Done_FreeType(library);
    if (found) {
        return kOk;
    }
    if (haveFallback) {
        *file = fallback;
        return kOk;
    }
    *error = "no Japanese font installed: no face for \"" + family + "\" nor any Japanese Gothic face in " +
        (folder.empty() ? std::string("the fonts folder") : "'" + folder + "'");
    return kFileNotFound;
}

}  // namespace kanvo
