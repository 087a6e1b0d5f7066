#include <windows.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/utf16.h"
#include "ui/text.h"
#include "ui/win32/system_fonts.h"

// The dialog font on Windows, without fontconfig: the requested family is looked
// for among the files the system lists for it (the registry's Fonts keys), the
// Japanese Gothic faces that Windows and common font packages put into the fonts
// folder (MS UI Gothic first), and the files of the other families GDI knows for
// Japanese; each file is opened with FreeType and its faces compared by family
// name. Without that family the first face found that has Japanese glyphs is
// taken. `configFile`, when given, names a fonts folder to search instead of the
// system's, without asking the system (tests).

namespace kanvo {

namespace {

// Font files that hold Japanese Gothic faces, in order of preference.
constexpr const char* kCandidates[] = {
    "msgothic.ttc", "YuGothR.ttc", "meiryo.ttc", "ipag.ttf", "ipagp.ttf", "msmincho.ttc",
};

// Faces with Latin letters that every Windows has, for a line that must be shown
// whatever else is missing.
constexpr const char* kLatinCandidates[] = {
    "segoeui.ttf", "tahoma.ttf", "arial.ttf", "verdana.ttf", "msgothic.ttc",
};

bool Exists(const std::string& path)
{
    const std::u16string units = Utf16FromUtf8(path);
    const std::wstring wide(units.begin(), units.end());
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

class FreeTypeLibrary {
public:
    FreeTypeLibrary()
    {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~FreeTypeLibrary()
    {
        if (library != nullptr) FT_Done_FreeType(library);
    }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
    FT_Library Get() const noexcept { return library; }

private:
    FT_Library library = nullptr;
};

// Looks through the faces of `path`: true when one is of `family` and has the
// glyph `probe` (*file names it); otherwise the first face with the glyph, if
// none was kept yet, goes into *fallback.
bool SearchFile(FT_Library library, const std::string& path, const std::string& family, char32_t probe, FontFile* file,
                FontFile* fallback, bool* haveFallback)
{
    FT_Long faces = 1;
    for (FT_Long index = 0; index < faces; ++index) {
        FT_Face face = nullptr;
        // FreeType opens the path with the C library's fopen, which reads it in
        // the system's code page: a file it cannot open is passed over.
        if (FT_New_Face(library, path.c_str(), index, &face) != 0) {
            return false;
        }
        faces = face->num_faces;
        const std::string faceFamily = face->family_name != nullptr ? face->family_name : "";
        const bool usable = FT_IS_SCALABLE(face) && FT_Get_Char_Index(face, probe) != 0;
        FT_Done_Face(face);
        if (!usable) {
            continue;
        }
        if (!family.empty() && faceFamily == family) {
            *file = FontFile{path, static_cast<int>(index), faceFamily};
            return true;
        }
        if (!*haveFallback) {
            *fallback = FontFile{path, static_cast<int>(index), faceFamily};
            *haveFallback = true;
        }
    }
    return false;
}

}  // namespace

HRESULT MatchJapaneseFont(const std::string& family, FontFile* file, std::string* error, const std::string& configFile)
{
    const std::string folder = configFile.empty() ? SystemFontsFolder() : configFile;
    const FreeTypeLibrary library;
    if (library.Get() == nullptr) {
        *error = "FreeType could not be initialised";
        return kFail;
    }
    // The system's own files for the family first, then the usual files, then
    // the system's other Japanese families.
    std::vector<std::string> paths;
    std::vector<std::string> listed;
    if (configFile.empty()) {
        listed = SystemJapaneseFontFiles(family);
    }
    for (const char* name : kCandidates) {
        paths.push_back(folder + "\\" + name);
    }
    paths.insert(paths.begin(), listed.begin(), listed.end());

    FontFile fallback;
    bool haveFallback = false;
    // U+753B, the first glyph of the dialog's first label.
    constexpr char32_t kJapaneseProbe = 0x753B;
    for (const std::string& path : paths) {
        if (Exists(path) && SearchFile(library.Get(), path, family, kJapaneseProbe, file, &fallback, &haveFallback)) {
            return kOk;
        }
    }
    if (haveFallback) {
        *file = fallback;
        return kOk;
    }
    *error = "no Japanese font installed: no face for \"" + family + "\" nor any Japanese Gothic face in " +
        (folder.empty() ? std::string("the fonts folder") : "'" + folder + "'") +
        (configFile.empty() ? " or among the fonts the system lists" : "");
    return kFileNotFound;
}

HRESULT MatchAnyFont(FontFile* file, std::string* error, const std::string& configFile)
{
    const std::string folder = configFile.empty() ? SystemFontsFolder() : configFile;
    const FreeTypeLibrary library;
    if (library.Get() == nullptr) {
        *error = "FreeType could not be initialised";
        return kFail;
    }
    std::vector<std::string> paths;
    for (const char* name : kLatinCandidates) {
        paths.push_back(folder + "\\" + name);
    }
    if (configFile.empty()) {
        const std::vector<std::string> listed = SystemOutlineFontFiles();
        paths.insert(paths.end(), listed.begin(), listed.end());
    }
    bool found = false;
    for (const std::string& path : paths) {
        if (Exists(path)) {
            SearchFile(library.Get(), path, std::string(), U'A', file, file, &found);
            if (found) return kOk;
        }
    }
    *error = "no font with Latin letters in " + (folder.empty() ? std::string("the fonts folder") : "'" + folder + "'");
    return kFileNotFound;
}

}  // namespace kanvo
