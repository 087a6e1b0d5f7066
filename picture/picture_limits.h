// The limits every picture load keeps, whatever the file claims.
//
// Memory: the decoders stream rows into the box filter (about 2 MiB) and hold
// at most a few rows of the picture; only a JPEG of several scans keeps all its
// coefficients, within kMaxDecodedBytes.  A load stays under 300 MiB in all.
//
// Time: a decoder's work is bounded by the bytes it reads plus the pixels it
// delivers, and both are bounded by the decoded size:
// - the decoded size counts the real bytes of a pixel (8 for 16-bit RGBA, 12
//   for a float RGB pixel, the characters of a text file's samples), at least
//   4, so a wide pixel does not cost more than the limit was measured for;
// - every reader may read or skip only ReadBudget bytes in all (headers,
//   comments, white space, markers, ancillary chunks and the pixel data):
//   kMaxHeaderBytes while it does not know the picture's size yet, then twice
//   the decoded size on top, which no real encoder comes near (deflate, run
//   lengths and text padding of any sensible writer stay under it), while a
//   sparse file of gigabytes of comments or skipped chunks is refused after
//   reading a few megabytes (a JPEG, decoded reduced, is budgeted by its own
//   size at 4 bytes a pixel; a PNG chunk counts kPngChunkBytes on top);
// - a JPEG's entropy decoding is bounded by kMaxJpegWork (below), for every
//   scan, sequential or progressive, Huffman or arithmetic coded.
// On the development machine of 2026 every file loads or is refused within
// 2 s (bench/hostile measures the worst file of each kind; the slowest, 1.3 to
// 1.7 s, is a real photograph in a PNG at the size limit).
#pragma once

#include <algorithm>
#include <cstdint>

namespace kanvo {

// Pictures larger than this in either direction are refused before anything is
// allocated, and so are pictures whose decoded pixels (DecodedBytes, after any
// reduction the decoder applies while decoding) would pass kMaxDecodedBytes.
// kMaxDecodedBytes is also the memory a decoder library may use for its own
// working data (a JPEG's coefficients).
inline constexpr std::int64_t kMaxPictureSide = 16384;
inline constexpr std::int64_t kMaxDecodedBytes = std::int64_t{256} << 20;

// The decoded size of width x height pixels of `pixelBytes` bytes each, counted
// as at least 4 (what the box filter takes).  Sides up to kMaxPictureSide.
constexpr std::int64_t DecodedBytes(std::int64_t width, std::int64_t height, std::int64_t pixelBytes)
{
    return width * height * std::max<std::int64_t>(pixelBytes, 4);
}

// Bytes a reader may read or skip before it knows the picture's size, and on
// top of twice the decoded size once it does: room for any real metadata (EXIF,
// colour profiles, XMP, text chunks), a few milliseconds of reading.
inline constexpr std::int64_t kMaxHeaderBytes = std::int64_t{16} << 20;
inline constexpr std::int64_t kReadBytesPerDecodedByte = 2;

constexpr std::int64_t ReadBudget(std::int64_t decodedBytes)
{
    return kMaxHeaderBytes + kReadBytesPerDecodedByte * decodedBytes;
}

// Every PNG chunk counts this many bytes against the read budget on top of its
// own: libpng's work on a chunk (about 65 ns) is that of reading a few hundred
// bytes, so that millions of empty chunks cost no more than their share of the
// budget, while the 8 KiB or larger chunks of real encoders lose 3 % of it.
inline constexpr std::int64_t kPngChunkBytes = 256;

// A JPEG's decoding work, in units of about 5 ns of libjpeg-turbo's entropy
// decoding on the development machine: every scan counts all the blocks of its
// components, kJpegBlockWork each, sequential or progressive, Huffman or
// arithmetic coded (a sequential file that sends a component again pays for it
// again, as a progressive file pays for each of its scans), and every byte of
// entropy-coded data counts by its coding: a sequential Huffman byte about
// 8 ns, a progressive one up to 50 ns (a refinement scan's byte holds eight
// correction bits), an arithmetic-coded one about 160 ns.  The budget, about
// 1.3 s of decoding, allows 27 scans of the largest picture whose coefficients
// fit the memory limit (real encoders write 10 to 20), 128 MiB of sequential
// Huffman data (any photograph up to the size limit), 25 MiB of progressive
// data (a 24-megapixel photograph of quality 95) and 8 MiB of arithmetic-coded
// data (a 24-megapixel photograph of quality 90).
inline constexpr std::int64_t kMaxJpegWork = std::int64_t{1} << 28;
inline constexpr std::int64_t kJpegBlockWork = 5;
inline constexpr std::int64_t kJpegHuffmanByteWork = 2;
inline constexpr std::int64_t kJpegProgressiveByteWork = 10;
inline constexpr std::int64_t kJpegArithmeticByteWork = 32;

}  // namespace kanvo
