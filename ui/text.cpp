/*
 * Decodes UTF-8, renders glyphs with FreeType and lays strings out as boxes in the shared atlas.
 * Layout reads one code point at a time and asks GetGlyph for it, which answers from the face's
 * cache or renders the glyph, reserves a box with Allocate and writes the texels. New texels set
 * the atlas's dirty flag, so layout belongs before the texture is filled for a frame. A Font holds
 * its atlas by plain pointer, so the atlas must outlive any layout done with it.
 */
#include "ui/text.h"

#include <algorithm>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace kanvo {

char32_t NextCodePoint(std::string_view text, std::size_t* pos)
{
    constexpr char32_t kReplacement = 0xFFFD;
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const std::size_t at = *pos;
    // Needs *pos < text.size(), which Layout's loop ensures. The position moves on by one at once,
    // so each error return below leaves it just past the lead byte and a caller's loop makes
    // progress.
    const unsigned lead = byte(at);
    *pos = at + 1;
    if (lead < 0x80) return lead;
    int length = 0;
    char32_t value = 0;
    // The lowest value that needs this many bytes. It rejects overlong forms: C0 80 decodes to 0,
    // below 0x80, and becomes U+FFFD.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return kReplacement;
    }
    // Checked before the loop reads the following bytes, which would otherwise lie past the end of
    // the text.
    if (at + length > text.size()) return kReplacement;
    for (int i = 1; i < length; ++i) {
        const unsigned next = byte(at + i);
        if ((next & 0xC0) != 0x80) return kReplacement;
        // Each following byte adds six bits: E7 94 BB gives 7, then 0x1D4, then 0x753B.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
    *pos = at + length;
    return value;
}

// Empty texels are white with zero alpha, not black, so filtering at a glyph's edge changes only
// the alpha and leaves no dark fringe.
GlyphAtlas::GlyphAtlas() : texels(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0x00FFFFFFu)
{
    // The white block: 4 x 4 texels, sampled in its middle so that filtering
    // never reaches a neighbour.
    int x = 0;
    int y = 0;
    // The first box in an empty atlas lands at (0, 0). The fill below and WhiteU and WhiteV count
    // on that, so nothing may be allocated earlier.
    Allocate(4, 4, &x, &y);
    for (int row = 0; row < 4; ++row) {
        std::fill_n(&texels[static_cast<std::size_t>(row) * kAtlasSize], 4, 0xFFFFFFFFu);
    }
}

bool GlyphAtlas::Allocate(int width, int height, int* x, int* y)
{
    constexpr int kGap = 1;
    if (width > kAtlasSize || height > kAtlasSize) return false;
    // Boxes stand side by side on shelves as high as their tallest box. After the white block
    // shelfX is 5; a 10 x 12 box goes to (5, 0) and moves it to 16. When a box no longer fits in
    // the width, the next shelf starts at y = 12 + 1 = 13. Earlier shelves are not revisited.
    if (shelfX + width > kAtlasSize) {
        shelfY += shelfHeight + kGap;
        shelfX = 0;
        shelfHeight = 0;
    }
    if (shelfY + height > kAtlasSize) return false;
    *x = shelfX;
    *y = shelfY;
    shelfX += width + kGap;
    shelfHeight = std::max(shelfHeight, height);
    return true;
}

// A cached glyph in whole pixels. A width of 0 means there is nothing to draw, though the advance
// still counts.
struct Font::Glyph {
    int left = 0;  // bitmap's left edge from the pen
    int top = 0;   // bitmap's top edge above the baseline
    int width = 0;
    int height = 0;
    int atlasX = 0;
    int atlasY = 0;
    int advance = 0;
};

struct Font::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // References to the map's elements survive later insertions, so GetGlyph can return one.
    std::unordered_map<char32_t, Glyph> glyphs;
    ~Face()
    {
        // The face goes before the library it was opened from, since FT_Done_FreeType also
        // releases the faces still open.
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

// Defined here because unique_ptr<Face> needs the complete Face to destroy it.
Font::~Font() = default;

HRESULT Font::Open(const FontFile& file, int pixelHeight, GlyphAtlas* atlas, std::unique_ptr<Font>* font,
                   std::string* error)
{
    // The constructor is private, so make_unique cannot be used. Any early return below releases
    // what was opened so far, and *font is set only on success.
    std::unique_ptr<Font> opened(new Font());
    opened->file = file;
    opened->pixelHeight = pixelHeight;
    opened->atlas = atlas;
    opened->face = std::make_unique<Face>();
    Face& face = *opened->face;
    if (FT_Init_FreeType(&face.library) != 0) {
        face.library = nullptr;
        *error = "FreeType could not be initialised";
        return kFail;
    }
    FT_Error status = FT_New_Face(face.library, file.path.c_str(), file.index, &face.face);
    if (status != 0) {
        face.face = nullptr;
        // Null when FreeType was built without its error texts; the message then carries the
        // number.
        const char* reason = FT_Error_String(status);
        *error = "cannot open the font file " + file.path + " (face " + std::to_string(file.index) +
            "): " + (reason != nullptr ? reason : "FreeType error " + std::to_string(status));
        return status == FT_Err_Cannot_Open_Resource ? kFileNotFound : kInvalidData;
    }
    status = FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(pixelHeight));
    if (status != 0) {
        *error = "the font file " + file.path + " has no size of " + std::to_string(pixelHeight) + " pixels";
        return kInvalidData;
    }
    const FT_Size_Metrics& metrics = face.face->size->metrics;
    // FreeType's metrics are in 64ths of a pixel, and adding 63 rounds up: 705 becomes 768 >> 6 =
    // 12. The descender is negative below the baseline, hence the sign change on the next line.
    opened->ascent = static_cast<int>((metrics.ascender + 63) >> 6);
    const int descent = static_cast<int>((-metrics.descender + 63) >> 6);
    opened->lineHeight = std::max(pixelHeight, opened->ascent + descent);
    *font = std::move(opened);
    return kOk;
}

const Font::Glyph& Font::GetGlyph(char32_t codePoint)
{
    auto found = face->glyphs.find(codePoint);
    if (found != face->glyphs.end()) return found->second;
    Glyph glyph;
    FT_Face ft = face->face;
    // A glyph that fails to load, or finds no room in the atlas, is cached without a box and not
    // tried again. In the second case it keeps its advance, so the text after it stays in place.
    if (FT_Load_Char(ft, codePoint, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
        const FT_GlyphSlot slot = ft->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        if (gray && bitmap.width > 0 && bitmap.rows > 0 &&
            atlas->Allocate(static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows), &glyph.atlasX,
                            &glyph.atlasY)) {
            glyph.width = static_cast<int>(bitmap.width);
            glyph.height = static_cast<int>(bitmap.rows);
            for (int row = 0; row < glyph.height; ++row) {
                // Rows are pitch bytes apart, which can be more than the width because of padding.
                const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
                std::uint32_t* target =
                    atlas->Texels() + static_cast<std::size_t>(glyph.atlasY + row) * kAtlasSize + glyph.atlasX;
                for (int column = 0; column < glyph.width; ++column) {
                    unsigned coverage = 0;
                    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                        // Eight pixels to a byte, the leftmost in the highest bit: column 10 is
                        // byte 1, mask 0x20.
                        coverage = (source[column >> 3] & (0x80u >> (column & 7))) != 0 ? 255u : 0u;
                    } else {
                        coverage = source[column];
                    }
                    target[column] = (coverage << 24) | 0x00FFFFFFu;
                }
            }
            atlas->dirty = true;
        }
    }
    return face->glyphs.emplace(codePoint, glyph).first->second;
}

TextRun Font::Layout(std::string_view utf8)
{
    TextRun run;
    int pen = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const Glyph& glyph = GetGlyph(NextCodePoint(utf8, &pos));
        if (glyph.width > 0) {
            // Turns a height above the baseline into a distance from the top of the line: with an
            // ascent of 12 and a top of 10, the box starts at y = 2.
            run.glyphs.push_back(
                {pen + glyph.left, ascent - glyph.top, glyph.width, glyph.height, glyph.atlasX, glyph.atlasY});
        }
        pen += glyph.advance;
    }
    run.width = pen;
    return run;
}

}  // namespace kanvo
