// The presenter on SDL's 2D renderer: a window's accelerated renderer, SDL's
// software renderer on a window, or the software renderer into a memory surface
// (see memory_presenter.h).  On the software renderer, sprites and clears are drawn
// by pixman straight into the pixels the renderer draws into (see pixman_frame.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "present/presenter.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace kanvo {

// A texture of an SdlPresenter.  Streaming opaque textures carry one extra column
// and row that repeat their last ones, so that a source rectangle reaching one texel
// past the edge (rounding can do that) samples the edge, as clamping would.
class SdlTexture : public PresenterTexture {
public:
    SdlTexture(SDL_Texture* texture, int width, int height, TextureUse use) noexcept
        : texture(texture), width(width), height(height), use(use)
    {
    }
    ~SdlTexture() override;
    SdlTexture(const SdlTexture&) = delete;
    SdlTexture& operator=(const SdlTexture&) = delete;

    int Width() const noexcept override { return width; }
    int Height() const noexcept override { return height; }
    TextureUse Use() const noexcept { return use; }
    SDL_Texture* Handle() const noexcept { return texture; }
    // Texels of the SDL texture beyond Width() and Height() (the repeated edge).
    int Border() const noexcept { return use == TextureUse::kStreamingOpaque ? 1 : 0; }

private:
    SDL_Texture* texture;
    int width;
    int height;
    TextureUse use;
};

class PixmanFrame;

class SdlPresenter : public Presenter {
public:
    // Which draws go through SDL: all of them, or (on SDL's software renderer)
    // only what pixman does not draw.
    enum class Path { kSdlOnly, kPixmanWhereSoftware };

    // Draws through `renderer`, which stays the caller's: it must outlive the
    // presenter and every texture made with it.  With kPixmanWhereSoftware and SDL's
    // software renderer on a window of 32-bit pixels, sprites and clears go straight
    // into the window's surface.
    explicit SdlPresenter(SDL_Renderer* renderer, Path path = Path::kPixmanWhereSoftware);
    // SDL's software renderer drawing into `target` (a 32-bit XRGB surface, the
    // caller's): sprites and clears go straight into it.
    SdlPresenter(SDL_Renderer* renderer, SDL_Surface* target);
    ~SdlPresenter() override;
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    std::unique_ptr<PresenterTexture> CreateTexture(int width, int height, TextureUse use) override;
    void UpdateTexture(PresenterTexture& texture, const std::uint32_t* texels, int pitch) override;
    void UpdateTextureAreas(PresenterTexture& texture, const std::uint32_t* texels, int pitch,
                            const std::vector<Rect>& areas) override;
    ViewportSize Viewport() const override;
    void Clear(std::uint32_t argb) override;
    void DrawSprite(const PresenterTexture& texture, const Rect& source, const SpriteTransform& transform) override;
    void DrawTriangles(const PresenterVertex* vertices, int count, const PresenterTexture* texture) override;
    void SetClip(const Rect* clip) override;
    void Present() override;
    bool KeepsFrame() override;
    void SetClipRects(const std::vector<Rect>& clip) override;
    void PresentOnly(const std::vector<Rect>& areas) override;

    SDL_Renderer* Renderer() const noexcept { return renderer; }
    // Whether the last Present showed the whole frame (not only an area).
    bool PresentedWhole() const noexcept { return presentedWhole; }
    // Sprites and clears are drawn by pixman.
    bool DrawsWithPixman() const noexcept { return pixman != nullptr; }

private:
    void UsePixman();
    // Points pixman at the pixels of this frame (the window's surface can change).
    void AimPixman();

    SDL_Renderer* renderer;
    SDL_Surface* target = nullptr;  // a memory surface; null: the window's surface
    std::unique_ptr<SdlPresenter> sdlOnly;
    std::unique_ptr<PixmanFrame> pixman;
    // SDL's software renderer: the frame's pixels stay in the window's surface
    // (or the memory surface) from one presentation to the next.
    bool software = false;
    // The surface the last whole frame was presented from, and its size: a window
    // surface made anew (after a resize) holds nothing presented yet.
    const SDL_Surface* shownSurface = nullptr;
    int shownWidth = 0;
    int shownHeight = 0;
    // What the next Present shows: only this area (set by PresentOnly), or all.
    std::optional<std::vector<Rect>> presentArea;
    bool presentedWhole = true;
    // The clip of SDL's own draws, kept so that a clear or an empty clip draws
    // only inside it (SDL clears the whole target, and takes an empty clip
    // rectangle for none).
    std::optional<Rect> sdlClip;
};

// The texture behind `texture`, which must come from an SdlPresenter (kInvalidArg
// otherwise).
const SdlTexture& AsSdlTexture(const PresenterTexture& texture);

}  // namespace kanvo
