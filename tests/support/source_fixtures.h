// Source buffers for tests and benchmarks: 256 x 256 pixels, 4 bytes each (blue,
// green, red, alpha 255), made in memory so that nothing depends on picture files.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/geometry.h"

namespace kanvo::test {

using SourceBuffer = std::vector<std::uint8_t>;

// A buffer whose pixel (x, y) has the packed colour colorAt(x, y) (0x00RRGGBB).
template <typename ColorAt> SourceBuffer MakeSource(ColorAt colorAt)
{
    SourceBuffer source(kSourceBytes);
    for (int y = 0; y < kCanvasSize; ++y) {
        for (int x = 0; x < kCanvasSize; ++x) {
            const std::uint32_t c = colorAt(x, y);
            std::uint8_t* p = &source[static_cast<std::size_t>(4 * (y * kCanvasSize + x))];
            p[0] = static_cast<std::uint8_t>(BlueOf(c));
            p[1] = static_cast<std::uint8_t>(GreenOf(c));
            p[2] = static_cast<std::uint8_t>(RedOf(c));
            p[3] = 0xFF;
        }
    }
    return source;
}

// A well-mixed 32-bit hash of (x, y, salt), for repeatable noise.
inline std::uint32_t FixtureHash(std::uint32_t x, std::uint32_t y, std::uint32_t salt)
{
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

inline std::uint32_t ClampedColor(double red, double green, double blue)
{
    const auto channel = [](double v) {
        return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0));
    };
    return PackColor(channel(red), channel(green), channel(blue));
}

inline SourceBuffer OneColorSource(std::uint32_t color = 0x5A7D9Au)
{
    return MakeSource([color](int, int) { return color; });
}

// Left half `left`, right half `right`.
inline SourceBuffer TwoColorSource(std::uint32_t left = 0x203040u, std::uint32_t right = 0xE0C0A0u)
{
    return MakeSource([=](int x, int) { return x < 128 ? left : right; });
}

// Red grows to the right, green downwards, blue along the diagonal.
inline SourceBuffer GradientSource()
{
    return MakeSource([](int x, int y) {
        return PackColor(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                         static_cast<std::uint32_t>((x + y) / 2));
    });
}

// Every channel of every pixel independent and uniform.
inline SourceBuffer NoiseSource(std::uint32_t salt = 1)
{
    return MakeSource([salt](int x, int y) { return FixtureHash(x, y, salt) & 0xFFFFFFu; });
}

// Five colours in blocks and stripes, two of them one step apart in blue only:
// fewer colours than the deeper subdivisions have boxes.
inline SourceBuffer FewColorSource()
{
    constexpr std::uint32_t kColors[5] = {0x102030u, 0x102031u, 0xF0E0D0u, 0x80FF00u, 0x0000FFu};
    return MakeSource([&](int x, int y) {
        if (y < 64) return kColors[(x / 32) % 2];
        if (y < 160) return kColors[2 + (x / 50 + y / 40) % 3];
        return kColors[(x * 7 + y * 3) / 97 % 5];
    });
}

// A synthetic photograph: a sky gradient over a textured field, a soft sun, a
// shaded house with windows, a noisy tree, a red figure, a vignette and sensor
// noise; tens of thousands of distinct colours in smooth and busy areas alike.
inline SourceBuffer PhotoLikeSource()
{
    return MakeSource([](int x, int y) {
        const double fx = x, fy = y;
        const double horizon = 110 + 15 * std::sin(fx / 40.0);
        const double n1 = static_cast<double>(FixtureHash(x, y, 11) % 17) - 8;
        const double n2 = static_cast<double>(FixtureHash(x, y, 12) % 7) - 3;
        double r, g, b;
        if (fy < horizon) {
            const double t = fy / horizon;
            r = 70 + 110 * t;
            g = 120 + 80 * t;
            b = 200 + 30 * t;
            const double sun = std::hypot(fx - 200, fy - 45);
            if (sun < 26) {
                const double k = sun < 16 ? 1.0 : (26 - sun) / 10;
                r += (250 - r) * k;
                g += (238 - g) * k;
                b += (200 - b) * k;
            }
            r += n2;
            g += n2;
            b += n2;
        } else {
            const double grass = 20 * std::sin(fx / 7.0 + std::sin(fy / 5.0) * 2) * std::cos(fy / 11.0);
            r = 90 + grass * 0.6 + n1;
            g = 115 + grass + n1;
            b = 50 + grass * 0.3 + n1 * 0.5;
        }
        if (x >= 30 && x < 110 && y >= 100 && y < 200) {  // the house
            const double shade = 0.75 + 0.25 * (fx - 30) / 80;
            r = 185 * shade + n2;
            g = 150 * shade + n2;
            b = 118 * shade + n2;
            const bool window = ((x - 38) % 24 < 14) && ((y - 110) % 30 < 16) && x < 104 && y < 186;
            if (window) {
                r = 40 + (fy - 100) * 0.2;
                g = 45 + (fy - 100) * 0.2;
                b = 70 + (fx - 30) * 0.3;
            }
        }
        if (x >= 30 && x < 110 && y >= 80 && y < 100 && (fy - 80) > std::abs(fx - 70) * 0.5 - 0.0) {
            r = 120 + n1;  // the roof
            g = 40 + n1 * 0.5;
            b = 35;
        }
        const double tree = std::hypot(fx - 175, fy - 140);
        if (tree < 38 + 6 * std::sin(std::atan2(fy - 140, fx - 175) * 7)) {
            const double leaf = static_cast<double>(FixtureHash(x / 3, y / 3, 13) % 40);
            r = 25 + leaf * 0.4 + n1;
            g = 70 + leaf + n1;
            b = 28 + n2;
        } else if (x >= 168 && x < 182 && y >= 170 && y < 215) {
            r = 90 + n2;  // the trunk
            g = 60 + n2;
            b = 35 + n2;
        }
        if (std::hypot((fx - 130) / 9, (fy - 200) / 24) < 1) {  // the figure
            r = 200 + n1;
            g = 38 + n2;
            b = 42 + n2;
        }
        const double vx = (fx - 128) / 128, vy = (fy - 128) / 128;
        const double vignette = 1 - 0.28 * (vx * vx + vy * vy);
        return ClampedColor(r * vignette, g * vignette, b * vignette);
    });
}

struct NamedSource {
    std::string name;
    SourceBuffer pixels;
};

// One of each kind, for tests that compare forms of an algorithm across pictures.
inline std::vector<NamedSource> SourceTable()
{
    std::vector<NamedSource> table;
    table.push_back({"one colour", OneColorSource()});
    table.push_back({"two colours", TwoColorSource()});
    table.push_back({"gradient", GradientSource()});
    table.push_back({"noise", NoiseSource()});
    table.push_back({"few colours", FewColorSource()});
    table.push_back({"photograph-like", PhotoLikeSource()});
    return table;
}

}  // namespace kanvo::test
