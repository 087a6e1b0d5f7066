#include "tools/bar_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kanvo {

namespace {

struct Rgb {
    double r, g, b;
};

Rgb FromPacked(std::uint32_t c)
{
    return Rgb{static_cast<double>((c >> 16) & 0xFF), static_cast<double>((c >> 8) & 0xFF),
               static_cast<double>(c & 0xFF)};
}

Rgb Mix(Rgb a, Rgb b, double t) { return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb Scale(Rgb a, double k) { return Rgb{a.r * k, a.g * k, a.b * k}; }

std::uint32_t Opaque(Rgb c)
{
    auto channel = [](double v) {
        return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    return 0xFF000000u | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

// The track's shading by row: full colour in its core rows 8 to 11, darker toward
// its top and bottom edges, as a groove in the grey.
double TrackShade(int y)
{
    switch (y) {
        case 6:
        case 13:
            return 0.72;
        case 7:
        case 12:
            return 0.88;
        default:
            return 1.0;
    }
}

}  // namespace

ArgbImage DrawBarImage()
{
    ArgbImage image;
    image.width = kBarImageWidth;
    image.height = kBarImageHeight;
    image.texels.assign(static_cast<std::size_t>(kBarImageWidth * kBarImageHeight), 0x00000000u);
    const Rgb top = FromPacked(0xD9D9D9);
    const Rgb bottom = FromPacked(0xB5B5B5);
    const Rgb bright = FromPacked(0xFF3333);
    const Rgb dark = FromPacked(0xB82C2C);
    // The knob: a disc over x 22..37 and y 2..17, lit from above, with a dark centre.
    const double cx = 30.0;
    const double cy = 10.0;
    const double radius = 7.6;
    const double centreRadius = 2.6;
    for (int y = 0; y < 20; ++y) {
        const Rgb grey = Mix(top, bottom, y / 19.0);
        for (int x = 0; x < 60; ++x) {
            Rgb c = grey;
            if (y >= 6 && y <= 13) {
                if (x >= 9 && x <= 21) c = Scale(bright, TrackShade(y));
                if (x >= 38 && x <= 49) c = Scale(dark, TrackShade(y));
            }
            if (x >= 22 && x <= 37) {
                // Coverage of the pixel by the disc and by its centre, from 4 x 4 samples.
                double disc = 0.0;
                double centre = 0.0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        const double px = x + (sx + 0.5) / 4.0;
                        const double py = y + (sy + 0.5) / 4.0;
                        const double d = std::hypot(px - cx, py - cy);
                        if (d <= radius) disc += 1.0 / 16.0;
                        if (d <= centreRadius) centre += 1.0 / 16.0;
                    }
                }
                const double light = 1.0 - (y + 0.5 - (cy - radius)) / (2.0 * radius);  // 1 at the top
                const Rgb knob = Mix(FromPacked(0x8A8A8A), FromPacked(0xC8C8C8), std::clamp(light, 0.0, 1.0));
                c = Mix(c, knob, disc);
                c = Mix(c, FromPacked(0x3A3A3A), centre);
            }
            image.texels[static_cast<std::size_t>(y * kBarImageWidth + x)] = Opaque(c);
        }
    }
    return image;
}

}  // namespace kanvo
