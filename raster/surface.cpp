#include "raster/surface.h"

#include <cstddef>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/result.h"

namespace kanvo {

namespace {

std::vector<std::uint32_t> AllocateTexels(int width, int height)
{
    if (width < 1 || width > Surface::kMaxSide || height < 1 || height > Surface::kMaxSide) {
        throw ResultError(kInvalidArg,
                          "surface size " + std::to_string(width) + " x " + std::to_string(height) + " is outside 1.." +
                              std::to_string(Surface::kMaxSide));
    }
    try {
        return std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    } catch (const std::bad_alloc&) {
        throw ResultError(kOutOfMemory,
                          "no memory for a surface of " + std::to_string(width) + " x " + std::to_string(height));
    }
}

}  // namespace

namespace {

#if defined(__GNUC__) && defined(__x86_64__)
// Eight texels at a time, where the processor has AVX2 (looked up at run time; the
// results are the same bit for bit).  `blue`, `green`, `red`: src * a + 128 of each
// channel (see ApplyToRun).  Returns how many texels it blended.
__attribute__((target("avx2"))) int BlendRunAvx2(std::uint32_t* texels, int count, std::uint16_t inverse,
                                                 std::uint16_t blue, std::uint16_t green, std::uint16_t red)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colours = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i factor = _mm256_set1_epi16(static_cast<short>(inverse));
    const __m256i times257 = _mm256_set1_epi16(257);
    const __m256i source = _mm256_setr_epi16(
        static_cast<short>(blue), static_cast<short>(green), static_cast<short>(red), 0, static_cast<short>(blue),
        static_cast<short>(green), static_cast<short>(red), 0, static_cast<short>(blue), static_cast<short>(green),
        static_cast<short>(red), 0, static_cast<short>(blue), static_cast<short>(green), static_cast<short>(red), 0);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(texels + i);
        const __m256i eight = _mm256_and_si256(_mm256_loadu_si256(at), colours);
        // Unpacking and packing both work within each half, so the order holds.
        const __m256i yLow = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(eight, zero), factor), source);
        const __m256i yHigh = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(eight, zero), factor), source);
        _mm256_storeu_si256(
            at, _mm256_packus_epi16(_mm256_mulhi_epu16(yLow, times257), _mm256_mulhi_epu16(yHigh, times257)));
    }
    return i;
}

bool HasAvx2() noexcept
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

void SourceOverBlend::ApplyToRun(std::uint32_t* texels, int count) const noexcept
{
    int i = 0;
#if defined(__SSE2__)
    // Each channel a 16-bit lane: y = dst * (255 - a) + src * a + 128 (at most
    // 65153), which is Apply's x + 1, then (y * 257) >> 16, the high half of a 16-bit
    // product.  That equals Apply's (x + 1 + (x >> 8)) >> 8: y * 257 / 65536 is
    // (y + y / 256) / 256, whose floor is that of (y + floor(y / 256)) / 256, and
    // floor(y / 256) is x >> 8 except where y is a multiple of 256, y = 256 m,
    // where both give m (x >> 8 = m - 1 then, and m < 256).  The top byte is cleared
    // first, so that it comes out 0.
    const std::uint32_t red = (redBlue_ >> 16) + 1u;
    const std::uint32_t blue = (redBlue_ & 0xFFFFu) + 1u;
    const std::uint32_t green = green_ + 1u;
#if defined(__GNUC__) && defined(__x86_64__)
    if (count >= 8 && HasAvx2()) {
        i = BlendRunAvx2(texels, count, static_cast<std::uint16_t>(inverse_), static_cast<std::uint16_t>(blue),
                         static_cast<std::uint16_t>(green), static_cast<std::uint16_t>(red));
    }
#endif
    // Four texels at a time.
    const __m128i zero = _mm_setzero_si128();
    const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
    const __m128i factor = _mm_set1_epi16(static_cast<short>(inverse_));
    const __m128i times257 = _mm_set1_epi16(257);
    const __m128i source =
        _mm_setr_epi16(static_cast<short>(blue), static_cast<short>(green), static_cast<short>(red), 0,
                       static_cast<short>(blue), static_cast<short>(green), static_cast<short>(red), 0);
    const auto blend = [&](__m128i lanes) {
        return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(lanes, factor), source), times257);
    };
    for (; i + 4 <= count; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(texels + i);
        const __m128i four = _mm_and_si128(_mm_loadu_si128(at), colours);
        const __m128i low = blend(_mm_unpacklo_epi8(four, zero));
        const __m128i high = blend(_mm_unpackhi_epi8(four, zero));
        _mm_storeu_si128(at, _mm_packus_epi16(low, high));
    }
#endif
    for (; i < count; ++i) {
        texels[i] = Apply(texels[i]);
    }
}

Surface::Surface(int width, int height) : width_(width), height_(height), texels_(AllocateTexels(width, height)) {}

void Surface::Clear(std::uint32_t argb) noexcept
{
    const std::uint32_t texel = argb & 0x00FFFFFFu;
    for (std::uint32_t& t : texels_) {
        t = texel;
    }
}

void Surface::CheckInside(int x, int y) const
{
    if (x < 0 || x >= width_ || y < 0 || y >= height_) {
        throw ResultError(kInvalidArg,
                          "texel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                              std::to_string(width_) + " x " + std::to_string(height_) + " surface");
    }
}

std::uint32_t Surface::GetPixel(int x, int y) const
{
    CheckInside(x, y);
    return texels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void Surface::SetPixel(int x, int y, std::uint32_t color)
{
    CheckInside(x, y);
    texels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] =
        color & 0x00FFFFFFu;
}

}  // namespace kanvo
