#include "present/memory_presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/result.h"
#include "present/sdl_presenter.h"
#include "present/sprite_geometry.h"
#include "raster/band_threads.h"

namespace kanvo {
namespace {

// The three ways a frame is drawn: SdlPresenter over SDL's software renderer with
// every draw through SDL (what a window's accelerated renderer does), MemoryPresenter
// (sprites and clears by pixman, into memory), and SdlPresenter on a window with
// SDL's software renderer (the same pixman path, into the window's surface; SDL's
// dummy video driver gives the window).  All must show the same.
enum class Path { kSdl, kMemory, kWindow };

class Target {
public:
    Target(Path path, int width, int height) : width(width), height(height)
    {
        if (path == Path::kMemory) {
            memoryPresenter = std::make_unique<MemoryPresenter>(width, height);
            return;
        }
        if (path == Path::kWindow) {
            // SDL offers its dummy driver only when the environment names it.
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            const int status = SDL_VideoInit("dummy");
            ::unsetenv("SDL_VIDEODRIVER");
            if (status != 0) throw ResultError(kFail, SDL_GetError());
            window = SDL_CreateWindow("presenter test", 0, 0, width, height, SDL_WINDOW_HIDDEN);
            renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
            if (renderer == nullptr) throw ResultError(kFail, SDL_GetError());
            sdlPresenter = std::make_unique<SdlPresenter>(renderer);
            EXPECT_TRUE(sdlPresenter->DrawsWithPixman());
        } else {
            surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
            renderer = SDL_CreateSoftwareRenderer(surface);
            sdlPresenter = std::make_unique<SdlPresenter>(renderer);
            EXPECT_FALSE(sdlPresenter->DrawsWithPixman());
        }
        sdlPresenter->Clear(0xFF000000u);
    }
    ~Target()
    {
        sdlPresenter.reset();
        memoryPresenter.reset();
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (surface != nullptr) SDL_FreeSurface(surface);
        if (window != nullptr) {
            SDL_DestroyWindow(window);
            SDL_VideoQuit();
        }
    }
    Presenter& P() { return memoryPresenter ? static_cast<Presenter&>(*memoryPresenter) : *sdlPresenter; }
    std::vector<std::uint32_t> Pixels()
    {
        if (memoryPresenter) return memoryPresenter->ReadPixels();
        // The window's frame is what a presentation shows.
        if (window != nullptr) {
            sdlPresenter->Present();
        } else {
            SDL_RenderFlush(renderer);
        }
        const SDL_Surface* frame = window ? SDL_GetWindowSurface(window) : surface;
        std::vector<std::uint32_t> out;
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(frame->pixels) +
                                                                     y * frame->pitch);
            for (int x = 0; x < width; ++x) out.push_back(row[x] & 0x00FFFFFFu);
        }
        return out;
    }
    std::uint32_t At(int x, int y) { return Pixels()[static_cast<std::size_t>(y * width + x)]; }

    int width;
    int height;

private:
    std::unique_ptr<MemoryPresenter> memoryPresenter;
    std::unique_ptr<SdlPresenter> sdlPresenter;
    SDL_Surface* surface = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

class PresenterTest : public testing::TestWithParam<Path> {};

INSTANTIATE_TEST_SUITE_P(EveryPath, PresenterTest, testing::Values(Path::kSdl, Path::kMemory, Path::kWindow),
                         [](const testing::TestParamInfo<Path>& info) {
                             return info.param == Path::kSdl   ? "Sdl"
                                 : info.param == Path::kMemory ? "Memory"
                                                               : "Window";
                         });

TEST_P(PresenterTest, UpdatingAreasOfATextureChangesThemAlone)
{
    // A texture filled with one pattern, then two areas (one at the bottom-right
    // corner, one reaching past the texture) from another: drawn 1:1 with the
    // repeated edge beside it, each texel shows the pattern of its place.
    Target t(GetParam(), 12, 12);
    Presenter& p = t.P();
    constexpr int n = 8;
    std::vector<std::uint32_t> before(n * n);
    std::vector<std::uint32_t> after(n * n);
    for (int i = 0; i < n * n; ++i) {
        before[static_cast<std::size_t>(i)] = 0x00102030u + static_cast<std::uint32_t>(i);
        after[static_cast<std::size_t>(i)] = 0x00C0B0A0u - static_cast<std::uint32_t>(i);
    }
    auto texture = p.CreateTexture(n, n, TextureUse::kStreamingOpaque);
    p.UpdateTexture(*texture, before.data(), n);
    const std::vector<Rect> areas = {{1, 1, 3, 2}, {5, 6, 8, 8}, {-4, 7, 2, 99}};
    p.UpdateTextureAreas(*texture, after.data(), n, areas);
    p.Clear(0xFF000000u);
    p.DrawSprite(*texture, Rect{0, 0, n + 1, n + 1}, SpriteTransform{});
    p.Present();
    const auto inArea = [&](int x, int y) {
        for (const Rect& r : areas) {
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        }
        return false;
    };
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            const int tx = std::min(x, n - 1);
            const int ty = std::min(y, n - 1);
            const std::vector<std::uint32_t>& source = inArea(tx, ty) ? after : before;
            EXPECT_EQ(t.At(x, y), source[static_cast<std::size_t>(ty * n + tx)]) << x << ", " << y;
        }
    }
}

TEST(SpriteDestinationTest, ScalesThenTranslatesAndRoundsBothEdges)
{
    struct Case {
        Rect source;
        SpriteTransform transform;
        Rect expected;
    };
    const Case cases[] = {
        {{0, 0, 256, 256}, {1.0f, 1.0f, 0.0f, 0.0f}, {0, 0, 256, 256}},
        {{10, 20, 30, 60}, {2.0f, 0.5f, 5.0f, 7.0f}, {5, 7, 45, 27}},        // the source's place is not used
        {{15, 0, 16, 20}, {0.0f, 1.0f, 100.0f, 50.0f}, {100, 50, 100, 70}},  // zero width
        {{0, 0, 20, 20}, {1.0f, 1.0f, 10.4f, 4294967296.0f}, {10, 1 << 28, 30, 1 << 28}},  // far off: clamped
        {{0, 0, 3, 3}, {1.5f, 1.5f, 0.25f, 0.75f}, {0, 1, 5, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpriteDestination(c.source, c.transform), c.expected) << c.expected.left << "," << c.expected.top;
    }
}

TEST_P(PresenterTest, OpaqueTextureIgnoresTheTopByteAndFillsItsDestination)
{
    Target t(GetParam(), 64, 48);
    Presenter& p = t.P();
    auto texture = p.CreateTexture(2, 2, TextureUse::kStreamingOpaque);
    // Top byte 0: would be fully transparent if it were taken as alpha.
    const std::uint32_t texels[] = {0x00FF0000u, 0x00FF0000u, 0x00FF0000u, 0x00FF0000u};
    p.UpdateTexture(*texture, texels, 2);
    p.Clear(0xFF0000FFu);
    p.DrawSprite(*texture, Rect{0, 0, 2, 2}, SpriteTransform{10.0f, 10.0f, 5.0f, 7.0f});
    p.Present();
    EXPECT_EQ(t.At(5, 7), 0xFF0000u);
    EXPECT_EQ(t.At(24, 26), 0xFF0000u);
    EXPECT_EQ(t.At(4, 7), 0x0000FFu);    // left of it: the clear colour
    EXPECT_EQ(t.At(25, 27), 0x0000FFu);  // one past its far corner
    EXPECT_EQ(p.Viewport().width, 64);
    EXPECT_EQ(p.Viewport().height, 48);
}

TEST_P(PresenterTest, SourceOnePastTheEdgeSamplesTheEdge)
{
    Target t(GetParam(), 40, 40);
    Presenter& p = t.P();
    auto texture = p.CreateTexture(4, 4, TextureUse::kStreamingOpaque);
    std::vector<std::uint32_t> texels(16, 0x00FFFFFFu);
    p.UpdateTexture(*texture, texels.data(), 4);
    p.Clear(0xFF000000u);
    p.DrawSprite(*texture, Rect{0, 0, 5, 5}, SpriteTransform{8.0f, 8.0f, 0.0f, 0.0f});
    const auto pixels = t.Pixels();
    // The whole 40 x 40 destination is white: no black seeps in from past the edge.
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * 40 + x)], 0xFFFFFFu) << x << "," << y;
        }
    }
}

TEST_P(PresenterTest, AlphaTextureBlendsSourceOverInverseSource)
{
    struct Case {
        std::uint32_t texel;
        std::uint32_t background;
        int expectedRed;  // tolerance 2
    };
    const Case cases[] = {
        {0xFFFF0000u, 0xFF000000u, 255},  // opaque red covers
        {0x00FF0000u, 0xFF000000u, 0},    // transparent leaves the background
        {0x80FF0000u, 0xFF000000u, 128},  // half over black
        {0x80000000u, 0xFFFFFFFFu, 127},  // half black over white
    };
    for (const Case& c : cases) {
        Target t(GetParam(), 8, 8);
        Presenter& p = t.P();
        auto texture = p.CreateTexture(1, 1, TextureUse::kStaticAlpha);
        p.UpdateTexture(*texture, &c.texel, 1);
        p.Clear(c.background);
        p.DrawSprite(*texture, Rect{0, 0, 1, 1}, SpriteTransform{8.0f, 8.0f, 0.0f, 0.0f});
        EXPECT_NEAR(Channel(t.At(4, 4), 16), c.expectedRed, 2) << std::hex << c.texel;
    }
}

TEST_P(PresenterTest, LinearFilteringBlendsNeighbouringTexels)
{
    Target t(GetParam(), 64, 1);
    Presenter& p = t.P();
    auto texture = p.CreateTexture(2, 1, TextureUse::kStreamingOpaque);
    const std::uint32_t texels[] = {0x00000000u, 0x00FFFFFFu};
    p.UpdateTexture(*texture, texels, 2);
    p.DrawSprite(*texture, Rect{0, 0, 2, 1}, SpriteTransform{32.0f, 1.0f, 0.0f, 0.0f});
    // Between the two texel centres the grey rises steadily instead of jumping.
    const int middle = Channel(t.At(32, 0), 8);
    EXPECT_GT(middle, 60);
    EXPECT_LT(middle, 195);
    EXPECT_LT(Channel(t.At(24, 0), 8), middle);
    EXPECT_GT(Channel(t.At(40, 0), 8), middle);
}

TEST_P(PresenterTest, TrianglesWithCornerColoursAndClip)
{
    Target t(GetParam(), 20, 20);
    Presenter& p = t.P();
    p.Clear(0xFF000000u);
    const Rect clip{0, 0, 10, 20};
    p.SetClip(&clip);
    const PresenterVertex quad[] = {
        {0, 0, 0xFF00FF00u, 0, 0}, {20, 0, 0xFF00FF00u, 0, 0},  {20, 20, 0xFF00FF00u, 0, 0},
        {0, 0, 0xFF00FF00u, 0, 0}, {20, 20, 0xFF00FF00u, 0, 0}, {0, 20, 0xFF00FF00u, 0, 0},
    };
    p.DrawTriangles(quad, 6, nullptr);
    p.SetClip(nullptr);
    EXPECT_EQ(t.At(5, 10), 0x00FF00u);
    EXPECT_EQ(t.At(15, 10), 0x000000u);  // outside the clip
    EXPECT_THROW(p.DrawTriangles(quad, 4, nullptr), ResultError);
}

TEST(MemoryPresenterTest, BadSizesRaiseInvalidArg)
{
    for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{16385, 1}}) {
        try {
            MemoryPresenter p(w, h);
            ADD_FAILURE() << w << " x " << h << " accepted";
        } catch (const ResultError& e) {
            EXPECT_EQ(e.code(), kInvalidArg);
        }
        MemoryPresenter p(4, 4);
        EXPECT_THROW(p.CreateTexture(w, h, TextureUse::kStaticAlpha), ResultError);
    }
}

TEST(PresenterPathsTest, CanvasAndBarPiecesLookTheSameOnEveryPath)
{
    // A zoomed view of a smooth canvas and a blended piece over it, clipped: the
    // pixman path (in memory and on a window alike) and SDL's agree within a few
    // levels per channel.
    // (At the view's edges SDL's software path samples only inside the source
    // rectangle, pixman and the accelerated renderers also its neighbours.)
    std::vector<std::uint32_t> canvas(256 * 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x)
            canvas[static_cast<std::size_t>(y * 256 + x)] = (x << 16) | (y << 8) | ((x + y) / 2);
    }
    // Uniform: SDL's software path stretches blended textures without filtering.
    const std::uint32_t piece[] = {0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu};
    std::vector<std::uint32_t> frames[3];
    for (Path path : {Path::kSdl, Path::kMemory, Path::kWindow}) {
        Target t(path, 300, 200);
        Presenter& p = t.P();
        auto c = p.CreateTexture(256, 256, TextureUse::kStreamingOpaque);
        auto bar = p.CreateTexture(2, 2, TextureUse::kStaticAlpha);
        p.UpdateTexture(*c, canvas.data(), 256);
        p.UpdateTexture(*bar, piece, 2);
        p.Clear(0xFF000000u);
        p.DrawSprite(*c, Rect{64, 32, 192, 160}, SpriteTransform{200.0f / 128.0f, 180.0f / 128.0f, 50.0f, 10.0f});
        const Rect clip{0, 0, 280, 190};
        p.SetClip(&clip);
        p.DrawSprite(*bar, Rect{0, 0, 2, 2}, SpriteTransform{20.0f, 20.0f, 260.0f, 160.0f});
        p.SetClip(nullptr);
        p.Present();
        frames[static_cast<int>(path)] = t.Pixels();
    }
    EXPECT_EQ(frames[1], frames[2]);  // the window shows what the memory presenter draws
    int worst = 0;
    for (std::size_t i = 0; i < frames[0].size(); ++i) {
        for (int shift : {0, 8, 16}) {
            worst = std::max(worst, std::abs(Channel(frames[0][i], shift) - Channel(frames[1][i], shift)));
        }
    }
    EXPECT_LE(worst, 12);
    EXPECT_EQ(frames[0][static_cast<std::size_t>(195 * 300 + 270)], 0u);  // clipped away on both
}

TEST(PixmanBandsThreadTest, BandsOnHelperThreadsDrawWhatOnePassDraws)
{
    // Large sprites are scaled, and many changed texels copied, in bands on
    // several threads: every pixel must be the one a single pass gives, for the
    // canvas scaled whole, zoomed past the
    // frame's edges, under a clip of several rectangles, and a texture with alpha
    // blended over it; with 2, 3 and 4 bands (rows not divisible evenly).
    constexpr int kW = 1920;
    constexpr int kH = 1200;
    constexpr int kSide = 1024;
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(kSide) * kSide);
    std::vector<std::uint32_t> veil(canvas.size());
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < canvas.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        canvas[i] = seed >> 8;
        veil[i] = (seed & 0x7F000000u) | (~seed & 0x00FFFFFFu);
    }
    struct Case {
        const char* name;
        Rect source;
        SpriteTransform transform;
        std::vector<Rect> clip;  // empty: none
    };
    const Case cases[] = {
        {"whole", {0, 0, kSide, kSide}, {1620.0f / kSide, 1200.0f / kSide, 150.0f, 0.0f}, {}},
        {"zoomed past the edges", {317, 201, 890, 592}, {3.7f, 3.3f, -104.0f, -37.0f}, {}},
        {"clipped",
         {0, 0, kSide + 1, kSide + 1},
         {1.9f, 1.17f, -3.0f, 1.5f},
         {{0, 0, 1920, 40}, {100, 37, 900, 1190}, {850, 600, 1920, 1200}, {-50, 1150, 30, 1300}}},
    };
    const auto draw = [&](const Case& c, int bands) {
        BandThreads::SetLimit(bands);
        MemoryPresenter p(kW, kH);
        auto texture = p.CreateTexture(kSide, kSide, TextureUse::kStreamingOpaque);
        auto over = p.CreateTexture(kSide, kSide, TextureUse::kStaticAlpha);
        p.UpdateTexture(*texture, canvas.data(), kSide);
        // Areas of many texels (copied in bands too), to the edges and past them.
        p.UpdateTextureAreas(*texture, veil.data(), kSide,
                             {{0, 0, kSide, 700}, {100, 650, kSide, kSide}, {-5, 300, 40, kSide + 9}});
        p.UpdateTexture(*over, veil.data(), kSide);
        p.Clear(0xFF203040u);
        p.Present();
        if (!c.clip.empty()) p.SetClipRects(c.clip);
        p.Clear(0xFF405060u);
        p.DrawSprite(*texture, c.source, c.transform);
        p.DrawSprite(*over, c.source,
                     SpriteTransform{c.transform.scaleX * 0.8f, c.transform.scaleY * 0.9f,
                                     c.transform.translateX + 41.0f, c.transform.translateY + 13.0f});
        p.SetClip(nullptr);
        return p.ReadPixels();
    };
    const int before = BandThreads::Limit();
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> single = draw(c, 1);
        for (const int bands : {2, 3, 4}) {
            const std::vector<std::uint32_t> banded = draw(c, bands);
            const auto differs = std::mismatch(single.begin(), single.end(), banded.begin());
            EXPECT_TRUE(differs.first == single.end())
                << c.name << ", " << bands << " bands: pixel " << (differs.first - single.begin()) % kW << ", "
                << (differs.first - single.begin()) / kW;
        }
    }
    BandThreads::SetLimit(before);
}

}  // namespace
}  // namespace kanvo
