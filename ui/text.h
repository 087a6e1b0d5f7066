// Text for the dialogs: the face found through fontconfig, its glyphs rasterised
// by FreeType once each into a shared atlas, and strings laid out as runs of
// placed glyphs that the controls draw as textured quads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace kanvo {

// A face in a font file (a collection holds several, told apart by index).
struct FontFile {
    std::string path;
    int index = 0;
    std::string family;
};

// Finds the face for `family` through fontconfig, asked with the language ja so
// that a system without the family answers with its best Japanese face (without
// the language it may offer one that has no Japanese glyphs). A face that does
// not cover Japanese is refused. On failure returns kFileNotFound and puts a
// message saying what was asked and why it failed into *error. `configFile`
// names a fontconfig configuration to use instead of the system's (tests).
HRESULT MatchJapaneseFont(const std::string& family, FontFile* file, std::string* error,
                          const std::string& configFile = {});

// Finds a scalable face with Latin letters, any the system has (the Japanese
// face may be the one that is missing): for a short line that says why the
// dialog cannot be shown. kFileNotFound and a message when there is none.
// `configFile` as for MatchJapaneseFont.
HRESULT MatchAnyFont(FontFile* file, std::string* error, const std::string& configFile = {});

// The family name that asks a resource manager's default locator for
// MatchAnyFont's face.
inline constexpr char kAnyFontFamily[] = "(any font)";

// Finds a face for a family name; the resource manager's default is
// MatchJapaneseFont with the system's configuration (MatchAnyFont for
// kAnyFontFamily).
using FontLocator = std::function<HRESULT(const std::string& family, FontFile* file, std::string* error)>;

// The next code point of UTF-8 text at *pos, which moves past it. A malformed or
// truncated sequence gives U+FFFD and moves one byte.
char32_t NextCodePoint(std::string_view text, std::size_t* pos);

inline constexpr int kAtlasSize = 512;

// The glyph texels of all fonts: white with the coverage as alpha, filled row
// by row of glyph boxes. A block of opaque white at the top left lets untextured
// shapes share the glyphs' texture and draw call.
class GlyphAtlas {
public:
    GlyphAtlas();

    // Finds room for a width x height box, one texel apart from the others.
    // False when the atlas is full.
    bool Allocate(int width, int height, int* x, int* y);
    std::uint32_t* Texels() noexcept { return texels.data(); }
    const std::uint32_t* Texels() const noexcept { return texels.data(); }
    // Texture coordinates of the middle of the white block.
    float WhiteU() const noexcept { return 2.0f / kAtlasSize; }
    float WhiteV() const noexcept { return 2.0f / kAtlasSize; }

    // Set when glyphs were added since the texture was last filled.
    bool dirty = true;

private:
    std::vector<std::uint32_t> texels;
    int shelfX = 0;
    int shelfY = 0;
    int shelfHeight = 0;
};

// One glyph of a laid-out string: its box relative to the run's origin (the top
// left of the line, so a run drawn at y fills y to y + LineHeight) and its place
// in the atlas.
struct PlacedGlyph {
    int x;
    int y;
    int width;
    int height;
    int atlasX;
    int atlasY;
};

struct TextRun {
    std::vector<PlacedGlyph> glyphs;
    int width = 0;  // advance of the whole string
};

// A face at one pixel height. Glyphs are rasterised on their first use in a
// layout, never while drawing.
class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Opens the face of `file` at `pixelHeight`, its glyphs going into `atlas`.
    // On failure returns a failing code and a message naming the file.
    static HRESULT Open(const FontFile& file, int pixelHeight, GlyphAtlas* atlas, std::unique_ptr<Font>* font,
                        std::string* error);

    TextRun Layout(std::string_view utf8);

    int PixelHeight() const noexcept { return pixelHeight; }
    int Ascent() const noexcept { return ascent; }
    int LineHeight() const noexcept { return lineHeight; }
    const FontFile& File() const noexcept { return file; }

private:
    struct Glyph;
    struct Face;
    Font() = default;
    const Glyph& GetGlyph(char32_t codePoint);

    FontFile file;
    int pixelHeight = 0;
    int ascent = 0;
    int lineHeight = 0;
    GlyphAtlas* atlas = nullptr;
    std::unique_ptr<Face> face;
};

}  // namespace kanvo
