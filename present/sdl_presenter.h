// The presenter on SDL's 2D renderer: a window's accelerated renderer, or the
// software renderer into a memory surface (see memory_presenter.h).
#pragma once

#include <cstdint>
#include <memory>

#include "present/presenter.h"

struct SDL_Renderer;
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

class SdlPresenter : public Presenter {
public:
    // Draws through `renderer`, which stays the caller's: it must outlive the
    // presenter and every texture made with it.
    explicit SdlPresenter(SDL_Renderer* renderer);

    std::unique_ptr<PresenterTexture> CreateTexture(int width, int height, TextureUse use) override;
    void UpdateTexture(PresenterTexture& texture, const std::uint32_t* texels, int pitch) override;
    ViewportSize Viewport() const override;
    void Clear(std::uint32_t argb) override;
    void DrawSprite(const PresenterTexture& texture, const Rect& source, const SpriteTransform& transform) override;
    void DrawTriangles(const PresenterVertex* vertices, int count, const PresenterTexture* texture) override;
    void SetClip(const Rect* clip) override;
    void Present() override;

    SDL_Renderer* Renderer() const noexcept { return renderer; }

private:
    SDL_Renderer* renderer;
};

// The texture behind `texture`, which must come from an SdlPresenter (kInvalidArg
// otherwise).
const SdlTexture& AsSdlTexture(const PresenterTexture& texture);

}  // namespace kanvo
