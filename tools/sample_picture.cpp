#include "tools/sample_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kanvo {

namespace {

std::uint32_t Pack(double r, double g, double b)
{
    auto c = [](double v) {
        return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

}  // namespace

ArgbImage DrawSamplePicture(int width, int height, int variant)
{
    ArgbImage image;
    image.width = width;
    image.height = height;
    image.texels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const double hue = (variant % 5) * 0.2;
    const double sunX = 0.25 + 0.5 * ((variant * 37) % 10) / 10.0;
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const double x = (px + 0.5) / width;
            const double y = (py + 0.5) / height;
            // Sky: deep blue at the top to warm near the horizon.
            double r = 40 + 200 * y + 60 * hue;
            double g = 90 + 120 * y;
            double b = 200 - 60 * y - 80 * hue;
            // Sun.
            const double sun = std::hypot((x - sunX) * width / height, y - 0.25);
            if (sun < 0.08) {
                r = 255;
                g = 230 - 40 * hue;
                b = 120;
            } else if (sun < 0.11) {
                const double t = (sun - 0.08) / 0.03;
                r = r * t + 255 * (1 - t);
                g = g * t + 210 * (1 - t);
                b = b * t + 140 * (1 - t);
            }
            // Two hills, the far one bluish, the near one green with stripes of fields.
            const double far = 0.55 + 0.08 * std::sin(x * 7.0 + hue * 3);
            const double near = 0.68 + 0.1 * std::sin(x * 4.0 + 1.3) + 0.03 * std::sin(x * 23.0);
            if (y > far) {
                r = 80 + 30 * hue;
                g = 110;
                b = 140;
            }
            if (y > near) {
                const double stripe = std::sin((x * 40.0 + y * 15.0)) > 0.6 ? 1.0 : 0.0;
                r = 60 + 50 * stripe + 40 * hue;
                g = 140 - 20 * (y - near) * 4 + 30 * stripe;
                b = 50;
            }
            // A lake in the lower left, with the sky's light on it.
            const double lake = std::hypot((x - 0.25) * 1.6, (y - 0.9) * 4.0);
            if (lake < 0.25 && y > near) {
                r = 70 + 60 * (1 - lake * 4);
                g = 120 + 60 * (1 - lake * 4);
                b = 190;
            }
            // A house on the near hill: white walls, a red roof, a dark door and window.
            const double hx = 0.68;
            const double hy = 0.66;
            if (x > hx && x < hx + 0.12 && y > hy && y < hy + 0.12) {
                r = 235;
                g = 230;
                b = 215;
                if (x > hx + 0.02 && x < hx + 0.045 && y > hy + 0.05) r = g = b = 60;   // door
                if (x > hx + 0.07 && x < hx + 0.1 && y > hy + 0.03 && y < hy + 0.06) {  // window
                    r = 90;
                    g = 130;
                    b = 170;
                }
            }
            const double roof = hy - (0.06 - std::abs(x - (hx + 0.06)) * 0.8);
            if (x > hx - 0.01 && x < hx + 0.13 && y > roof && y <= hy) {
                r = 180;
                g = 50;
                b = 40;
            }
            image
                .texels[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)] =
                Pack(r, g, b);
        }
    }
    return image;
}

}  // namespace kanvo
