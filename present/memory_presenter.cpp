/*
 * Owns a 32-bit SDL surface and a software renderer on it, and hands each drawing call to an
 * SdlPresenter built over the two. They are made in the order surface, renderer, presenter and
 * taken down in reverse, since each later object works on the earlier ones. Readers of the pixels
 * go through Present first, so that queued draws have reached the surface.
 */
#include "present/memory_presenter.h"

#include <SDL.h>

#include <string>

#include "core/result.h"
#include "present/sdl_presenter.h"

namespace kanvo {

MemoryPresenter::MemoryPresenter(int width, int height) : width(width), height(height)
{
    // At the upper bound a row takes 16384 * 4 = 65536 bytes and the frame 1 GiB, which still fits
    // an int.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        throw ResultError(
            kInvalidArg, "frame size " + std::to_string(width) + " x " + std::to_string(height) + " (1 to 16384 each)");
    }
    // XRGB8888: what a window's back buffer holds; the top byte stays unused.
    surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (surface == nullptr) {
        throw ResultError(kOutOfMemory, std::string("cannot make the frame surface: ") + SDL_GetError());
    }
    renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer == nullptr) {
        // Copied before the surface is freed: SDL_GetError points into SDL's own buffer, which
        // later SDL calls may overwrite.
        const std::string why = SDL_GetError();
        SDL_FreeSurface(surface);
        throw ResultError(kFail, "cannot make the software renderer: " + why);
    }
    // The destructor does not run for a constructor that throws, so both raw pointers must be
    // released here.
    try {
        sdl = std::make_unique<SdlPresenter>(renderer, surface);
        Clear(0xFF000000u);
        Present();
    } catch (...) {
        sdl.reset();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
        throw;
    }
}

MemoryPresenter::~MemoryPresenter()
{
    // Left to itself, this member would be destroyed after the body, when its renderer and surface
    // are already gone.
    sdl.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

std::unique_ptr<PresenterTexture> MemoryPresenter::CreateTexture(int w, int h, TextureUse use)
{
    return sdl->CreateTexture(w, h, use);
}

void MemoryPresenter::UpdateTexture(PresenterTexture& texture, const std::uint32_t* texels, int pitch)
{
    sdl->UpdateTexture(texture, texels, pitch);
}

void MemoryPresenter::UpdateTextureAreas(PresenterTexture& texture, const std::uint32_t* texels, int pitch,
                                         const std::vector<Rect>& areas)
{
    sdl->UpdateTextureAreas(texture, texels, pitch, areas);
}

ViewportSize MemoryPresenter::Viewport() const { return ViewportSize{width, height}; }

void MemoryPresenter::Clear(std::uint32_t argb) { sdl->Clear(argb); }

void MemoryPresenter::DrawSprite(const PresenterTexture& texture, const Rect& source, const SpriteTransform& transform)
{
    sdl->DrawSprite(texture, source, transform);
}

void MemoryPresenter::DrawTriangles(const PresenterVertex* vertices, int count, const PresenterTexture* texture)
{
    sdl->DrawTriangles(vertices, count, texture);
}

void MemoryPresenter::SetClip(const Rect* clip) { sdl->SetClip(clip); }

void MemoryPresenter::Present() { sdl->Present(); }

bool MemoryPresenter::KeepsFrame() { return sdl->KeepsFrame(); }

void MemoryPresenter::SetClipRects(const std::vector<Rect>& clip) { sdl->SetClipRects(clip); }

void MemoryPresenter::PresentOnly(const std::vector<Rect>& areas) { sdl->PresentOnly(areas); }

const std::uint32_t* MemoryPresenter::Pixels()
{
    // The pointer leads straight into the surface: rows lie PitchInTexels() apart and the top byte
    // is not masked, unlike in ReadPixels.
    Present();
    return static_cast<const std::uint32_t*>(surface->pixels);
}

// SDL gives the pitch in bytes, and a row may be padded beyond the width.
int MemoryPresenter::PitchInTexels() const noexcept { return surface->pitch / 4; }

std::vector<std::uint32_t> MemoryPresenter::ReadPixels()
{
    const std::uint32_t* pixels = Pixels();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // The source steps by the surface's pitch, while the output is packed at exactly width
        // texels a row.
        const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * PitchInTexels();
        for (int x = 0; x < width; ++x) {
            // Dropping the unused byte makes equal colours compare equal: 0xFF102030 becomes
            // 0x00102030.
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                row[x] & 0x00FFFFFFu;
        }
    }
    return out;
}

}  // namespace kanvo
