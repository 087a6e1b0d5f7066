// Sprites and clears drawn with pixman straight into a frame of 32-bit XRGB pixels
// that SDL's software renderer also draws into (a surface in memory, or a window's
// surface).  Sprites are scaled bilinear and clamped at the edges (opaque textures
// copied, the others blended source over), the same as SDL's accelerated renderers
// and faster than SDL's software path; a clear is held back until the next draw,
// then fills only what an opaque sprite over it leaves uncovered.  A clip rectangle
// limits sprites and clears alike, so that a frame can be redrawn in one part only
// (pixman then scales only the pixels inside it).  Triangles and clip rectangles
// also go to SDL, which draws the triangles.  A sprite that covers many pixels is
// scaled in horizontal bands, one on the calling thread and the others on the
// process's band threads (raster/band_threads.h), and many changed texels are
// copied into a texture so too; pixman places every sample by its pixel's
// position, so the bands give the same pixels as one pass.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "present/presenter.h"

struct SDL_Renderer;
union pixman_image;

namespace kanvo {

class SdlPresenter;

class PixmanFrame {
public:
    // `sdl` draws what pixman does not (triangles) into the same pixels; it must
    // outlive the frame and the textures made through it.
    explicit PixmanFrame(SdlPresenter& sdl);
    ~PixmanFrame();
    // Whether this build has pixman (the Windows build has none: SDL's own
    // renderer draws everything there, and making a frame fails).
    static bool Available() noexcept;
    PixmanFrame(const PixmanFrame&) = delete;
    PixmanFrame& operator=(const PixmanFrame&) = delete;

    // The pixels drawn into (row after row, `pitchBytes` apart).  Called before the
    // draws of each frame: a window's surface can change with its size.
    void SetTarget(std::uint32_t* pixels, int width, int height, int pitchBytes);

    std::unique_ptr<PresenterTexture> CreateTexture(int width, int height, TextureUse use);
    void UpdateTexture(PresenterTexture& texture, const std::uint32_t* texels, int pitch);
    void UpdateTextureAreas(PresenterTexture& texture, const std::uint32_t* texels, int pitch,
                            const std::vector<Rect>& areas);
    void Clear(std::uint32_t argb);
    void DrawSprite(const PresenterTexture& texture, const Rect& source, const SpriteTransform& transform);
    void DrawTriangles(const PresenterVertex* vertices, int count, const PresenterTexture* texture);
    void SetClip(const Rect* clip);
    // Limits sprites and clears to the union of `clip` (triangles, which SDL
    // draws, to the rectangles' bounds).
    void SetClipRects(const std::vector<Rect>& clip);
    // Finishes every pending draw (the held-back clear and SDL's queue).
    void Finish();

private:
    // Fills the held-back clear, leaving out `covered` (null: fill everything).
    void ResolveClear(const Rect* covered);
    void FlushSdl();

    SdlPresenter& sdl;
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitchBytes = 0;
    pixman_image* frame = nullptr;
    std::optional<std::uint32_t> pendingClear;
    void ChangeClip(std::optional<std::vector<Rect>> clip);
    // The clip: none, or the rectangles drawing is limited to.
    std::optional<std::vector<Rect>> clip;
    // The bands' own pixman images of the frame.
    struct Bands;
    std::unique_ptr<Bands> bands;
};

}  // namespace kanvo
