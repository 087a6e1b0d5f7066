// The presenter without a display: SDL's software renderer drawing into a surface
// in memory, at a size chosen by the caller.  No video subsystem is needed, so it
// runs in tests, tools and benchmarks on a machine without a screen, and it draws
// what the window's software renderer draws: the same SdlPresenter, whose sprites
// and clears pixman draws straight into the pixels (see pixman_frame.h).  The
// frame's pixels can be read back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "present/presenter.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace kanvo {

class SdlPresenter;

class MemoryPresenter : public Presenter {
public:
    // A width x height target, black.  Raises ResultError for a size outside
    // 1..16384 or when SDL cannot make the surface or its renderer.
    MemoryPresenter(int width, int height);
    ~MemoryPresenter() override;
    MemoryPresenter(const MemoryPresenter&) = delete;
    MemoryPresenter& operator=(const MemoryPresenter&) = delete;

    std::unique_ptr<PresenterTexture> CreateTexture(int width, int height, TextureUse use) override;
    void UpdateTexture(PresenterTexture& texture, const std::uint32_t* texels, int pitch) override;
    void UpdateTextureAreas(PresenterTexture& texture, const std::uint32_t* texels, int pitch,
                            const std::vector<Rect>& areas) override;
    ViewportSize Viewport() const override;
    void Clear(std::uint32_t argb) override;
    void DrawSprite(const PresenterTexture& texture, const Rect& source, const SpriteTransform& transform) override;
    void DrawTriangles(const PresenterVertex* vertices, int count, const PresenterTexture* texture) override;
    void SetClip(const Rect* clip) override;
    // Finishes every pending draw; the pixels then show the frame.
    void Present() override;
    // The surface keeps every pixel from one frame to the next.
    bool KeepsFrame() override;
    void SetClipRects(const std::vector<Rect>& clip) override;
    void PresentOnly(const std::vector<Rect>& areas) override;

    int Width() const noexcept { return width; }
    int Height() const noexcept { return height; }
    // The frame as 0x00RRGGBB texels, row after row, Width() to a row (draws since
    // the last Present are finished first).
    std::vector<std::uint32_t> ReadPixels();
    // The same without a copy: valid until the next draw.
    const std::uint32_t* Pixels();
    int PitchInTexels() const noexcept;

private:
    int width;
    int height;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SdlPresenter> sdl;
};

}  // namespace kanvo
