/*
 * Asks fontconfig for the closest face to a request and then checks the answer, because
 * FcFontMatch offers its nearest face even when that face does not fit. Both lookups load a
 * configuration, build and complete a pattern, match it, and copy path, index and family out of
 * the result before destroying it. A failure fills *error and leaves *file as it was.
 */
#include <fontconfig/fontconfig.h>

#include "ui/text.h"

// The dialog font found through fontconfig.

namespace kanvo {

namespace {

// A fontconfig configuration for one query, destroyed with it: the system's or
// one loaded from a file. (The library's shared configuration would stay for the
// whole process; a query runs once per font, so loading afresh costs little.)
class ConfigForQuery {
public:
    explicit ConfigForQuery(const std::string& configFile)
    {
        if (configFile.empty()) {
            // This call both reads the system's configuration and builds its font list, so no
            // separate build step is needed as it is for a named file.
            own = FcInitLoadConfigAndFonts();
            config = own;
            return;
        }
        own = FcConfigCreate();
        // config is set only once the file has been parsed and its fonts scanned. If either step
        // fails, Get() returns null while own still holds the object for the destructor to free.
        if (own != nullptr && FcConfigParseAndLoad(own, reinterpret_cast<const FcChar8*>(configFile.c_str()), FcTrue) &&
            FcConfigBuildFonts(own)) {
            config = own;
        }
    }
    ~ConfigForQuery()
    {
        if (own != nullptr) FcConfigDestroy(own);
    }
    ConfigForQuery(const ConfigForQuery&) = delete;
    ConfigForQuery& operator=(const ConfigForQuery&) = delete;

    FcConfig* Get() const noexcept { return config; }

private:
    // What the destructor frees, set even when loading failed half way.
    FcConfig* own = nullptr;
    // The same object once it is usable, otherwise null.
    FcConfig* config = nullptr;
};

std::string QuotedRequest(const std::string& family) { return "\"" + family + "\" (language ja)"; }

}  // namespace

HRESULT MatchJapaneseFont(const std::string& family, FontFile* file, std::string* error, const std::string& configFile)
{
    ConfigForQuery config(configFile);
    if (config.Get() == nullptr) {
        *error = "fontconfig could not be initialised" + (configFile.empty() ? std::string() : " from " + configFile) +
            ", so no font for " + QuotedRequest(family) + " can be found";
        return kFileNotFound;
    }
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        *error = "fontconfig ran out of memory";
        return kOutOfMemory;
    }
    // The pattern keeps its own copy of the string, so family need not outlive this call.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    // FcFontMatch expects a pattern that has already been through both substitutions: first the
    // configuration's rules, such as aliases for the family, then defaults for whatever is still
    // unset.
    FcConfigSubstitute(config.Get(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config.Get(), pattern, &result);
    // The match is a pattern of its own, so the request can go at once, before the result is even
    // tested.
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        *error = "no font installed: fontconfig has no face for " + QuotedRequest(family) +
            " (install a Japanese Gothic font such as fonts-ipafont-gothic)";
        return kFileNotFound;
    }

    // These pointers are borrowed from match and are valid only until it is destroyed. Each stays
    // null when the match lacks the property.
    FcChar8* path = nullptr;
    FcChar8* matchedFamily = nullptr;
    FcLangSet* languages = nullptr;
    int index = 0;
    const bool hasFile = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    // The result is not checked: without an index the value stays 0, the first face of the file.
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily);
    const std::string foundFamily = matchedFamily != nullptr ? reinterpret_cast<const char*>(matchedFamily) : "";
    // Any answer but FcLangDifferentLang counts, so a face whose language differs from ja only by
    // territory passes too.
    const bool japanese = FcPatternGetLangSet(match, FC_LANG, 0, &languages) == FcResultMatch &&
        FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
    HRESULT hr = kOk;
    // Tested before the language, because the message for a face without Japanese prints path,
    // which is set only when hasFile is true.
    if (!hasFile) {
        *error = "fontconfig's face \"" + foundFamily + "\" for " + QuotedRequest(family) + " has no file";
        hr = kFileNotFound;
    } else if (!japanese) {
        *error = "no Japanese font installed: the best face fontconfig has for " + QuotedRequest(family) + ", \"" +
            foundFamily + "\" (" + reinterpret_cast<const char*>(path) +
            "), has no Japanese glyphs (install a Japanese Gothic font such as fonts-ipafont-gothic)";
        hr = kFileNotFound;
    } else {
        file->path = reinterpret_cast<const char*>(path);
        file->index = index;
        file->family = foundFamily;
    }
    FcPatternDestroy(match);
    return hr;
}

HRESULT MatchAnyFont(FontFile* file, std::string* error, const std::string& configFile)
{
    ConfigForQuery config(configFile);
    if (config.Get() == nullptr) {
        *error = "fontconfig could not be initialised" + (configFile.empty() ? std::string() : " from " + configFile);
        return kFileNotFound;
    }
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        *error = "fontconfig ran out of memory";
        return kOutOfMemory;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    // Being scalable is only a preference in the matching, so the result is tested for it again
    // below.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config.Get(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config.Get(), pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* path = nullptr;
    FcChar8* family = nullptr;
    FcCharSet* characters = nullptr;
    FcBool scalable = FcFalse;
    int index = 0;
    // The order matters: match is tested before it is read, and characters is looked into only
    // after FcPatternGetCharSet has set it. The letter A stands for Latin coverage as a whole.
    const bool usable = match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        FcPatternGetCharSet(match, FC_CHARSET, 0, &characters) == FcResultMatch && FcCharSetHasChar(characters, 'A') &&
        FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable;
    if (usable) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetString(match, FC_FAMILY, 0, &family);
        *file = FontFile{reinterpret_cast<const char*>(path), index,
                         family != nullptr ? reinterpret_cast<const char*>(family) : ""};
    } else {
        *error = "no font installed: fontconfig has no scalable face with Latin letters";
    }
    // Reached with and without a match, since a null match also makes usable false.
    if (match != nullptr) FcPatternDestroy(match);
    return usable ? kOk : kFileNotFound;
}

}  // namespace kanvo
