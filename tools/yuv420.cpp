/*
 * Converts a packed RGB frame in one pass over 2 x 2 blocks: ToI420 writes four luma samples and
 * one U and one V sample for each block, into three planes that lie one after the other in the
 * caller's buffer. I420Bytes gives the size that buffer must have. Both take their sides from
 * EvenSide, so the size and the bytes written agree.
 */
#include "tools/yuv420.h"

namespace kanvo {

namespace {

// 8-bit BT.601, limited range, in 8 fractional bits.
inline std::uint8_t Luma(int r, int g, int b)
{
    // White gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235; black gives 16.
    return static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
inline std::uint8_t ChromaU(int r, int g, int b)
{
    // The sum may be negative and the shift rounds it down: full yellow gives -28432 >> 8 = -112,
    // so 16.
    return static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
inline std::uint8_t ChromaV(int r, int g, int b)
{
    return static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

}  // namespace

std::size_t I420Bytes(int width, int height)
{
    const std::size_t w = static_cast<std::size_t>(EvenSide(width));
    const std::size_t h = static_cast<std::size_t>(EvenSide(height));
    // 3 x 3 texels pad to 4 x 4: 16 + 2 * 2 * 2 = 24 bytes.
    return w * h + 2 * (w / 2) * (h / 2);
}

void ToI420(const std::uint32_t* texels, int width, int height, int pitch, std::uint8_t* out)
{
    const int w = EvenSide(width);
    const int h = EvenSide(height);
    std::uint8_t* yPlane = out;
    std::uint8_t* uPlane = out + static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::uint8_t* vPlane = uPlane + static_cast<std::size_t>(w / 2) * static_cast<std::size_t>(h / 2);
    // The padding is black: texel 0.
    auto at = [&](int x, int y) -> std::uint32_t {
        // The bounds test comes first, so the padding never reads past the source.
        return x < width && y < height ? texels[static_cast<std::ptrdiff_t>(y) * pitch + x] : 0u;
    };
    for (int y = 0; y < h; y += 2) {
        std::uint8_t* y0 = yPlane + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        std::uint8_t* y1 = y0 + w;
        std::uint8_t* u = uPlane + static_cast<std::size_t>(y / 2) * static_cast<std::size_t>(w / 2);
        std::uint8_t* v = vPlane + static_cast<std::size_t>(y / 2) * static_cast<std::size_t>(w / 2);
        for (int x = 0; x < w; x += 2) {
            int r = 0;
            int g = 0;
            int b = 0;
            const std::uint32_t quad[4] = {at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)};
            for (int k = 0; k < 4; ++k) {
                const int tr = static_cast<int>((quad[k] >> 16) & 0xFF);
                const int tg = static_cast<int>((quad[k] >> 8) & 0xFF);
                const int tb = static_cast<int>(quad[k] & 0xFF);
                (k < 2 ? y0 : y1)[x + (k & 1)] = Luma(tr, tg, tb);
                r += tr;
                g += tg;
                b += tb;
            }
            // Adding 2 rounds the mean to the nearest: a sum of 7 gives 2, not 1.
            r = (r + 2) >> 2;
            g = (g + 2) >> 2;
            b = (b + 2) >> 2;
            u[x / 2] = ChromaU(r, g, b);
            v[x / 2] = ChromaV(r, g, b);
        }
    }
}

}  // namespace kanvo
