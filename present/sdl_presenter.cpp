// How the device operations of the drawing code map onto SDL's 2D renderer:
//   device creation and reset   -> SDL_CreateRenderer (window layer); a reset is
//                                  SDL_RENDER_TARGETS_RESET / SDL_RENDER_DEVICE_RESET,
//                                  turned into ReleaseDeviceObjects then
//                                  CreateDeviceObjects of the scene
//   render-target canvas         -> a 256 x 256 surface in memory that the software
//                                  line drawer writes, streamed into an opaque
//                                  (XRGB8888, blend none) texture when it changed
//   texture from the resource    -> a static ARGB8888 texture, blend source alpha
//                                  over inverse source alpha
//   Clear of a target            -> SDL_RenderClear (the canvas: Surface::Clear)
//   render states                -> the blend mode of each texture (alpha test, z,
//                                  lighting and point sprites do not exist here)
//   viewport                     -> SDL_GetRendererOutputSize
//   sprite Begin/Draw/End and the
//   2D scale-then-translate      -> SDL_RenderCopy of the source rectangle into
//   transformation                  SpriteDestination(source, transform), linear
//                                  filtering (SDL_ScaleModeLinear)
//   BeginScene/EndScene, Present -> SDL_RenderPresent
// On SDL's software renderer, clears and sprites skip SDL's software stretch: pixman
// scales them straight into the pixels the renderer shows (pixman_frame.h).
#include "present/sdl_presenter.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/result.h"
#include "present/pixman_frame.h"
#include "present/sprite_geometry.h"

namespace kanvo {

namespace {

[[noreturn]] void ThrowSdl(const char* what)
{
    throw ResultError(kFail, std::string(what) + " failed: " + SDL_GetError());
}

void Check(int status, const char* what)
{
    if (status < 0) ThrowSdl(what);
}

SDL_Rect ToSdl(const Rect& r) { return SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

SdlTexture::~SdlTexture() { SDL_DestroyTexture(texture); }

const SdlTexture& AsSdlTexture(const PresenterTexture& texture)
{
    const auto* sdl = dynamic_cast<const SdlTexture*>(&texture);
    if (sdl == nullptr) {
        throw ResultError(kInvalidArg, "texture of another presenter");
    }
    return *sdl;
}

namespace {

bool IsSoftwareRenderer(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr && SDL_strcmp(info.name, "software") == 0;
}

// pixman writes the frame as x8r8g8b8.  A surface with alpha (a window of an ARGB
// visual) stays with SDL, which keeps that byte opaque.
bool IsXrgb(const SDL_Surface* surface)
{
    return surface != nullptr && surface->pixels != nullptr && surface->format->format == SDL_PIXELFORMAT_RGB888;
}

}  // namespace

SdlPresenter::SdlPresenter(SDL_Renderer* renderer, Path path) : renderer(renderer)
{
    if (renderer == nullptr) {
        throw ResultError(kInvalidArg, "SdlPresenter: no renderer");
    }
    software = IsSoftwareRenderer(renderer);
    if (path == Path::kPixmanWhereSoftware && PixmanFrame::Available() && IsSoftwareRenderer(renderer)) {
        SDL_Window* window = SDL_RenderGetWindow(renderer);
        if (window != nullptr && IsXrgb(SDL_GetWindowSurface(window))) {
            UsePixman();
        }
    }
}

SdlPresenter::SdlPresenter(SDL_Renderer* renderer, SDL_Surface* target) : renderer(renderer), target(target)
{
    if (renderer == nullptr || !IsXrgb(target)) {
        throw ResultError(kInvalidArg, "SdlPresenter: no renderer, or a target that is not 32-bit XRGB");
    }
    software = true;
    UsePixman();
}

SdlPresenter::~SdlPresenter() = default;

void SdlPresenter::UsePixman()
{
    sdlOnly = std::make_unique<SdlPresenter>(renderer, Path::kSdlOnly);
    pixman = std::make_unique<PixmanFrame>(*sdlOnly);
    AimPixman();
}

void SdlPresenter::AimPixman()
{
    SDL_Surface* surface = target;
    if (surface == nullptr) {
        // The software renderer draws into the window's surface and shows it with
        // SDL_UpdateWindowSurface; after a resize SDL makes a new one.
        surface = SDL_GetWindowSurface(SDL_RenderGetWindow(renderer));
        if (!IsXrgb(surface)) ThrowSdl("SDL_GetWindowSurface");
    }
    pixman->SetTarget(static_cast<std::uint32_t*>(surface->pixels), surface->w, surface->h, surface->pitch);
}

std::unique_ptr<PresenterTexture> SdlPresenter::CreateTexture(int width, int height, TextureUse use)
{
    if (pixman) return pixman->CreateTexture(width, height, use);
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        throw ResultError(kInvalidArg, "texture size " + std::to_string(width) + " x " + std::to_string(height));
    }
    const bool opaque = use == TextureUse::kStreamingOpaque;
    const int border = opaque ? 1 : 0;
    SDL_Texture* texture = SDL_CreateTexture(renderer, opaque ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888,
                                             opaque ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC,
                                             width + border, height + border);
    if (texture == nullptr) ThrowSdl("SDL_CreateTexture");
    auto owned = std::make_unique<SdlTexture>(texture, width, height, use);
    Check(SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND),
          "SDL_SetTextureBlendMode");
    Check(SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear), "SDL_SetTextureScaleMode");
    return owned;
}

void SdlPresenter::UpdateTexture(PresenterTexture& texture, const std::uint32_t* texels, int pitch)
{
    if (pixman) return pixman->UpdateTexture(texture, texels, pitch);
    const SdlTexture& sdl = AsSdlTexture(texture);
    const int width = sdl.Width();
    const int height = sdl.Height();
    if (texels == nullptr || pitch < width) {
        throw ResultError(kInvalidArg, "UpdateTexture: no texels or a pitch below the width");
    }
    if (sdl.Border() == 0) {
        Check(SDL_UpdateTexture(sdl.Handle(), nullptr, texels, pitch * 4), "SDL_UpdateTexture");
        return;
    }
    void* locked = nullptr;
    int lockedPitch = 0;
    Check(SDL_LockTexture(sdl.Handle(), nullptr, &locked, &lockedPitch), "SDL_LockTexture");
    auto* base = static_cast<std::uint8_t*>(locked);
    for (int y = 0; y <= height; ++y) {
        const std::uint32_t* from = texels + static_cast<std::ptrdiff_t>(std::min(y, height - 1)) * pitch;
        auto* to = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * lockedPitch);
        std::copy(from, from + width, to);
        to[width] = from[width - 1];
    }
    SDL_UnlockTexture(sdl.Handle());
}

void SdlPresenter::UpdateTextureAreas(PresenterTexture& texture, const std::uint32_t* texels, int pitch,
                                      const std::vector<Rect>& areas)
{
    if (pixman) return pixman->UpdateTextureAreas(texture, texels, pitch, areas);
    const SdlTexture& sdl = AsSdlTexture(texture);
    const int width = sdl.Width();
    const int height = sdl.Height();
    if (texels == nullptr || pitch < width) {
        throw ResultError(kInvalidArg, "UpdateTexture: no texels or a pitch below the width");
    }
    for (const Rect& area : areas) {
        // A texel of the last column or row is repeated into the border beside it.
        const int border = sdl.Border();
        const int left = std::max(area.left, 0);
        const int top = std::max(area.top, 0);
        const int right = std::min(area.right, width);
        const int bottom = std::min(area.bottom, height);
        if (left >= right || top >= bottom) continue;
        const int toRight = right == width ? right + border : right;
        const int toBottom = bottom == height ? bottom + border : bottom;
        const SDL_Rect rect{left, top, toRight - left, toBottom - top};
        void* locked = nullptr;
        int lockedPitch = 0;
        if (border == 0) {
            Check(SDL_UpdateTexture(sdl.Handle(), &rect, texels + static_cast<std::ptrdiff_t>(top) * pitch + left,
                                    pitch * 4),
                  "SDL_UpdateTexture");
            continue;
        }
        Check(SDL_LockTexture(sdl.Handle(), &rect, &locked, &lockedPitch), "SDL_LockTexture");
        auto* base = static_cast<std::uint8_t*>(locked);
        for (int y = top; y < toBottom; ++y) {
            const std::uint32_t* from = texels + static_cast<std::ptrdiff_t>(std::min(y, height - 1)) * pitch;
            auto* to = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y - top) * lockedPitch);
            std::copy(from + left, from + right, to);
            if (toRight > right) to[right - left] = from[width - 1];
        }
        SDL_UnlockTexture(sdl.Handle());
    }
}

ViewportSize SdlPresenter::Viewport() const
{
    int width = 0;
    int height = 0;
    Check(SDL_GetRendererOutputSize(renderer, &width, &height), "SDL_GetRendererOutputSize");
    return ViewportSize{width, height};
}

void SdlPresenter::Clear(std::uint32_t argb)
{
    if (pixman) {
        AimPixman();
        return pixman->Clear(argb);
    }
    Check(SDL_SetRenderDrawColor(renderer, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24),
          "SDL_SetRenderDrawColor");
    if (!sdlClip) {
        Check(SDL_RenderClear(renderer), "SDL_RenderClear");
        return;
    }
    // SDL clears the whole target whatever the clip: fill only the clip.
    if (!HasArea(*sdlClip)) return;
    const SDL_Rect r = ToSdl(*sdlClip);
    Check(SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE), "SDL_SetRenderDrawBlendMode");
    Check(SDL_RenderFillRect(renderer, &r), "SDL_RenderFillRect");
}

void SdlPresenter::DrawSprite(const PresenterTexture& texture, const Rect& source, const SpriteTransform& transform)
{
    if (pixman) {
        AimPixman();
        return pixman->DrawSprite(texture, source, transform);
    }
    const SdlTexture& sdl = AsSdlTexture(texture);
    // Clamp the source to the texture (with its repeated edge, if it has one).
    Rect clamped = source;
    clamped.left = std::max(clamped.left, 0);
    clamped.top = std::max(clamped.top, 0);
    clamped.right = std::min(clamped.right, sdl.Width() + sdl.Border());
    clamped.bottom = std::min(clamped.bottom, sdl.Height() + sdl.Border());
    // A source reaching past the texture (and its repeated edge) is cut to it and
    // still fills the whole destination.
    const Rect destination = SpriteDestination(source, transform);
    if (!HasArea(clamped) || !HasArea(destination) || (sdlClip && !HasArea(*sdlClip))) return;
    const SDL_Rect from = ToSdl(clamped);
    const SDL_Rect to = ToSdl(destination);
    Check(SDL_RenderCopy(renderer, sdl.Handle(), &from, &to), "SDL_RenderCopy");
}

void SdlPresenter::DrawTriangles(const PresenterVertex* vertices, int count, const PresenterTexture* texture)
{
    if (pixman) {
        AimPixman();
        return pixman->DrawTriangles(vertices, count, texture);
    }
    if (count <= 0 || (sdlClip && !HasArea(*sdlClip))) return;
    if (vertices == nullptr || count % 3 != 0) {
        throw ResultError(kInvalidArg, "DrawTriangles: a list of whole triangles is needed");
    }
    const SdlTexture* sdl = texture ? &AsSdlTexture(*texture) : nullptr;
    // Texture coordinates cover the texture's own texels, not its repeated edge.
    float uScale = 1.0f;
    float vScale = 1.0f;
    if (sdl != nullptr && sdl->Border() != 0) {
        uScale = static_cast<float>(sdl->Width()) / static_cast<float>(sdl->Width() + 1);
        vScale = static_cast<float>(sdl->Height()) / static_cast<float>(sdl->Height() + 1);
    }
    std::vector<SDL_Vertex> converted(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const PresenterVertex& v = vertices[i];
        converted[static_cast<std::size_t>(i)] =
            SDL_Vertex{SDL_FPoint{v.x, v.y},
                       SDL_Color{static_cast<Uint8>(v.argb >> 16), static_cast<Uint8>(v.argb >> 8),
                                 static_cast<Uint8>(v.argb), static_cast<Uint8>(v.argb >> 24)},
                       SDL_FPoint{v.u * uScale, v.v * vScale}};
    }
    Check(SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND), "SDL_SetRenderDrawBlendMode");
    Check(SDL_RenderGeometry(renderer, sdl ? sdl->Handle() : nullptr, converted.data(), count, nullptr, 0),
          "SDL_RenderGeometry");
}

void SdlPresenter::SetClip(const Rect* clip)
{
    if (pixman) return pixman->SetClip(clip);
    if (clip == nullptr) {
        sdlClip.reset();
        Check(SDL_RenderSetClipRect(renderer, nullptr), "SDL_RenderSetClipRect");
        return;
    }
    sdlClip = *clip;
    const SDL_Rect r =
        ToSdl(Rect{clip->left, clip->top, std::max(clip->left, clip->right), std::max(clip->top, clip->bottom)});
    Check(SDL_RenderSetClipRect(renderer, &r), "SDL_RenderSetClipRect");
}

void SdlPresenter::Present()
{
    const std::optional<std::vector<Rect>> area = std::move(presentArea);
    presentArea.reset();
    presentedWhole = !area;
    if (pixman) {
        AimPixman();
        pixman->Finish();
        if (target != nullptr) return;  // a memory surface: nothing to show
    }
    SDL_Window* window = software && target == nullptr ? SDL_RenderGetWindow(renderer) : nullptr;
    if (window != nullptr && area && SDL_GetWindowSurface(window) == shownSurface) {
        // Only `area` changed since the last presentation: the software renderer
        // has drawn into the window's surface, which keeps the rest; show just
        // that part of it (on X11 a put of that rectangle alone).
        Check(SDL_RenderFlush(renderer), "SDL_RenderFlush");
        std::vector<SDL_Rect> rects;
        rects.reserve(area->size());
        for (const Rect& r : *area) {
            const Rect cut{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, shownWidth),
                           std::min(r.bottom, shownHeight)};
            if (HasArea(cut)) rects.push_back(ToSdl(cut));
        }
        if (rects.empty()) return;
        Check(SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size())),
              "SDL_UpdateWindowSurfaceRects");
        return;
    }
    SDL_RenderPresent(renderer);
    if (window != nullptr) {
        const SDL_Surface* surface = SDL_GetWindowSurface(window);
        shownSurface = surface;
        shownWidth = surface != nullptr ? surface->w : 0;
        shownHeight = surface != nullptr ? surface->h : 0;
    }
}

bool SdlPresenter::KeepsFrame()
{
    // Frames from damage need a scaler that samples each pixel by its position
    // alone: pixman does; SDL's own software stretch, clipped, rounds the source
    // rectangle to the clip and shifts what it draws, so without pixman every
    // frame is drawn whole.
    if (!software || !pixman) return false;
    if (target != nullptr) return true;  // a memory surface keeps every pixel
    SDL_Window* window = SDL_RenderGetWindow(renderer);
    if (window == nullptr || shownSurface == nullptr) return false;
    const SDL_Surface* surface = SDL_GetWindowSurface(window);
    return surface == shownSurface && surface->w == shownWidth && surface->h == shownHeight;
}

void SdlPresenter::SetClipRects(const std::vector<Rect>& clip)
{
    if (pixman) return pixman->SetClipRects(clip);
    Presenter::SetClipRects(clip);  // SDL clips to one rectangle: their bounds
}

void SdlPresenter::PresentOnly(const std::vector<Rect>& areas) { presentArea = areas; }

}  // namespace kanvo
