// PNG through libpng, transformed to 8-bit BGRA (palette and grey expanded,
// tRNS turned into alpha, 16-bit samples cut to their high byte) and fed to the
// box filter row by row.  Interlaced files are read pass by pass: every pixel of
// an Adam7 pass goes straight to its place in the picture, so no full-size
// buffer is needed for them either.  libpng's errors jump back here; its
// warnings (a damaged ancillary chunk, an odd colour profile) are ignored.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "core/result.h"
#include "picture/decode_kinds.h"
#include "picture/picture_loader.h"

namespace kanvo {

namespace {

// The bytes of one pixel as libpng decodes it, before our conversion: its
// samples (a palette entry gives three, transparency adds alpha) of one or two
// bytes each.
std::int64_t PixelBytes(int colorType, int bitDepth, bool transparency)
{
    int channels = 3;
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
            channels = 1;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            channels = 2;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            channels = 4;
            break;
        default:
            break;
    }
    if (transparency && (colorType & PNG_COLOR_MASK_ALPHA) == 0) {
        ++channels;
    }
    return std::int64_t{channels} * (bitDepth == 16 ? 2 : 1);
}

// Follows the chunk structure of the bytes libpng reads (signature, then length,
// type, data and CRC of each chunk), so that a chunk whose declared length is
// more than the file still holds, or more than the file's read budget allows
// (each chunk counting kPngChunkBytes on top of its own, for libpng's work on
// it), is refused as soon as its header has been read, before libpng allocates
// anything for it or reads (or skips) a byte of it.
struct ChunkGuard {
    static constexpr std::int64_t kStart = 26;
    std::int64_t position = 0;    // bytes delivered so far
    std::int64_t nextHeader = 8;  // where the next chunk header starts
    std::int64_t chunks = 0;      // chunk headers seen
    std::uint8_t header[8] = {};
    // Signature, IHDR length and type, width, height, bit depth, colour type.
    std::uint8_t start[kStart] = {};
    char bad[200] = {};  // the reason, once a chunk lies about its length

    // Sees `count` bytes at `data` pass by; false when a chunk header among them
    // claims more bytes than `fileSize` leaves or than `budget` allows.
    bool See(const std::uint8_t* data, std::size_t count, std::int64_t fileSize, std::int64_t budget)
    {
        const std::int64_t end = position + static_cast<std::int64_t>(count);
        if (position < kStart) {
            const std::int64_t to = std::min<std::int64_t>(end, kStart);
            std::memcpy(start + position, data, static_cast<std::size_t>(to - position));
        }
        while (nextHeader < end) {
            // Collect the header's bytes that lie in this read.
            const std::int64_t from = std::max(position, nextHeader);
            const std::int64_t to = std::min(end, nextHeader + 8);
            std::memcpy(header + (from - nextHeader), data + (from - position), static_cast<std::size_t>(to - from));
            if (to < nextHeader + 8) {
                break;  // the rest of the header comes with the next read
            }
            const std::int64_t length = LoadBe32(header);
            const std::int64_t left = fileSize - (nextHeader + 8);
            char type[5];
            for (int k = 0; k < 4; ++k) {
                const char c = static_cast<char>(header[4 + k]);
                type[k] = c >= 32 && c < 127 ? c : '?';
            }
            type[4] = '\0';
            if (length > 0x7FFFFFFF || length + 4 > left) {
                std::snprintf(bad, sizeof bad, "truncated file (chunk \"%s\" of %lld bytes, %lld left)", type,
                              static_cast<long long>(length), static_cast<long long>(std::max<std::int64_t>(left, 0)));
                return false;
            }
            ++chunks;
            if (nextHeader + 12 + length + chunks * kPngChunkBytes > budget) {
                std::snprintf(bad, sizeof bad,
                              "chunk \"%s\" of %lld bytes at %lld passes the %lld bytes a picture of its size may read "
                              "(chunk %lld, each counting %lld bytes more)",
                              type, static_cast<long long>(length), static_cast<long long>(nextHeader),
                              static_cast<long long>(budget), static_cast<long long>(chunks),
                              static_cast<long long>(kPngChunkBytes));
                return false;
            }
            nextHeader += 12 + length;
        }
        position = end;
        return true;
    }
};

struct PngState {
    PictureFile* file = nullptr;
    PictureTarget* target = nullptr;
    bool readFailed = false;
    bool sizeChecked = false;
    ChunkGuard chunks;
    char message[256] = {};
    char ownMessage[256] = {};  // a reason of ours, given without the "PNG: " prefix
};

void Error(png_structp png, png_const_charp text)
{
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", text != nullptr ? text : "error");
    png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

void ReadData(png_structp png, png_bytep data, std::size_t count)
{
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    const std::ptrdiff_t got = state->file->ReadSome(data, count);
    if (got < 0) {
        state->readFailed = true;
        png_error(png, "read error");
    }
    if (static_cast<std::size_t>(got) != count) {
        png_error(png, "truncated file");
    }
    if (!state->chunks.See(data, count, state->file->Size(), state->file->Budget())) {
        png_error(png, state->chunks.bad);
    }
    // The picture size is checked against our limits as soon as the IHDR chunk
    // brings it, so that a file over them gets our reason, not libpng's (and
    // the chunks after it are held to the read budget of its size).  A
    // transparency chunk, which may add alpha, comes later: the size is
    // checked again with it after png_read_info.
    const std::uint8_t* start = state->chunks.start;
    if (!state->sizeChecked && state->chunks.position >= ChunkGuard::kStart &&
        std::memcmp(start + 12, "IHDR", 4) == 0) {
        state->sizeChecked = true;
        try {
            state->target->SetFullSize(LoadBe32(start + 16), LoadBe32(start + 20),
                                       PixelBytes(start[25], start[24], false));
        } catch (const std::exception& error) {
            // Nothing may leave through libpng's frames but its own jump.
            std::snprintf(state->ownMessage, sizeof state->ownMessage, "%s", error.what());
        }
        // Outside the handler: libpng's error jumps over this frame.
        if (state->ownMessage[0] != '\0') {
            png_error(png, state->ownMessage);
        }
    }
}

struct PngHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngHandles() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// Everything libpng may jump out of lives here; no object with a destructor is
// created in this function.
bool Decode(PngHandles& h, PictureTarget& target, std::vector<std::uint8_t>& row)
{
    png_structp png = h.png;
    png_infop info = h.info;
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    // libpng's own limits: the picture size, what one chunk may make it
    // allocate, how many ancillary chunks it keeps.  Ancillary chunks other than
    // transparency are never used here, so they are skipped unread (text,
    // profiles, calibration, suggested palettes, EXIF, unknown ones).
    png_set_user_limits(png, static_cast<png_uint_32>(kMaxPictureSide), static_cast<png_uint_32>(kMaxPictureSide));
    png_set_chunk_malloc_max(png, 8u << 20);
    png_set_chunk_cache_max(png, 32);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    static const png_byte kTransparency[] = "tRNS";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kTransparency, 1);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const std::int64_t pixelBytes = PixelBytes(colorType, bitDepth, png_get_valid(png, info, PNG_INFO_tRNS) != 0);
    target.SetFullSize(width, height, pixelBytes);

    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // no effect when alpha is present
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) {
        png_error(png, "unexpected row layout after conversion");
    }
    target.StartRows(width, height, pixelBytes);
    row.resize(std::size_t{width} * 4);
    BoxFilter& filter = target.Filter();

    if (!interlaced) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            filter.AddRow(static_cast<int>(y), row.data());
        }
        return true;
    }
    // Without png_set_interlace_handling libpng hands out the seven reduced
    // pictures one after the other, skipping empty passes.
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 columns = PNG_PASS_COLS(width, pass);
        const png_uint_32 rows = PNG_PASS_ROWS(height, pass);
        if (columns == 0 || rows == 0) {
            continue;
        }
        const int x0 = static_cast<int>(PNG_PASS_START_COL(pass));
        const int step = 1 << PNG_PASS_COL_SHIFT(pass);
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(png, row.data(), nullptr);
            const png_uint_32 y = PNG_PASS_START_ROW(pass) + (r << PNG_PASS_ROW_SHIFT(pass));
            filter.AddSparseRow(static_cast<int>(y), x0, step, static_cast<int>(columns), row.data());
        }
    }
    return true;
}

}  // namespace

void DecodePng(PictureFile& file, PictureTarget& target)
{
    PngState state;
    state.file = &file;
    state.target = &target;
    PngHandles h;
    h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, Error, Warning);
    if (h.png == nullptr) {
        throw ResultError(kOutOfMemory, "out of memory for the PNG decoder");
    }
    h.info = png_create_info_struct(h.png);
    if (h.info == nullptr) {
        throw ResultError(kOutOfMemory, "out of memory for the PNG decoder");
    }
    png_set_read_fn(h.png, &state, ReadData);
    std::vector<std::uint8_t> row;
    if (!Decode(h, target, row)) {
        if (state.readFailed) {
            file.ThrowLastError();
        }
        if (state.ownMessage[0] != '\0') {
            ThrowCorrupt(state.ownMessage);
        }
        ThrowCorrupt(std::string("PNG: ") + state.message);
    }
}

}  // namespace kanvo
