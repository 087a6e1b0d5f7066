#include "scene/sample_pictures.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"

namespace kanvo {

namespace {

std::uint32_t Pack(double r, double g, double b)
{
    auto c = [](double v) {
        return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

struct SampleSize {
    int width;
    int height;
    int landscape;  // the landscape's own variant
};

// Wide, classic and tall-ish frames, so that the view's glide between pictures
// shows as it does with photographs.
constexpr SampleSize kSamples[kSamplePictureCount] = {
    {1920, 1080, 0},
    {1600, 1200, 1},
    {1920, 1200, 3},
    {1440, 1080, 2},
};

}  // namespace

std::uint32_t SampleLandscapeTexel(double x, double y, double width, double height, int variant)
{
    const double hue = (variant % 5) * 0.2;
    const double sunX = 0.25 + 0.5 * ((variant * 37) % 10) / 10.0;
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
    return Pack(r, g, b);
}

void SampleSource(int variant, SourceImage& image)
{
    const int index = ((variant % kSamplePictureCount) + kSamplePictureCount) % kSamplePictureCount;
    const SampleSize& size = kSamples[index];
    image.sourceWidth = size.width;
    image.sourceHeight = size.height;
    for (int py = 0; py < kCanvasSize; ++py) {
        for (int px = 0; px < kCanvasSize; ++px) {
            unsigned sum[3] = {0, 0, 0};
            for (int sy = 0; sy < 2; ++sy) {
                for (int sx = 0; sx < 2; ++sx) {
                    const double x = (px + 0.25 + 0.5 * sx) / kCanvasSize;
                    const double y = (py + 0.25 + 0.5 * sy) / kCanvasSize;
                    const std::uint32_t argb = SampleLandscapeTexel(x, y, size.width, size.height, size.landscape);
                    sum[0] += argb & 0xFFu;          // blue
                    sum[1] += (argb >> 8) & 0xFFu;   // green
                    sum[2] += (argb >> 16) & 0xFFu;  // red
                }
            }
            std::uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(py) * kCanvasSize + px) * 4];
            pixel[0] = static_cast<std::uint8_t>((sum[0] + 2) / 4);
            pixel[1] = static_cast<std::uint8_t>((sum[1] + 2) / 4);
            pixel[2] = static_cast<std::uint8_t>((sum[2] + 2) / 4);
            pixel[3] = 0xFF;
        }
    }
}

}  // namespace kanvo
