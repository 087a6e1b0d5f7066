#include "present/memory_presenter.h"

#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <string>

#include "core/result.h"
#include "present/sdl_presenter.h"
#include "present/sprite_geometry.h"

namespace kanvo {

namespace {

// A texture of the memory presenter.  It keeps its texels here for pixman, with a
// repeated last column and row so that sampling past the edge clamps; texels with
// alpha are kept premultiplied, as pixman blends them.  The SDL texture behind it
// serves SDL's own draws (triangles): textures with alpha are filled at once, the
// opaque streaming ones only when SDL draws with them.
class MemoryTexture : public PresenterTexture {
public:
    MemoryTexture(std::unique_ptr<PresenterTexture> sdl, int width, int height, TextureUse use)
        : sdlTexture(std::move(sdl)), width(width), height(height), use(use)
    {
        texels.assign(static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(height + 1), 0u);
        image = pixman_image_create_bits(Opaque() ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, width + 1, height + 1,
                                         texels.data(), (width + 1) * 4);
        if (image == nullptr) throw ResultError(kOutOfMemory, "cannot make a pixman image");
        pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
    }
    ~MemoryTexture() override { pixman_image_unref(image); }
    MemoryTexture(const MemoryTexture&) = delete;
    MemoryTexture& operator=(const MemoryTexture&) = delete;

    int Width() const noexcept override { return width; }
    int Height() const noexcept override { return height; }
    bool Opaque() const noexcept { return use == TextureUse::kStreamingOpaque; }

    std::unique_ptr<PresenterTexture> sdlTexture;
    int width;
    int height;
    TextureUse use;
    std::vector<std::uint32_t> texels;
    pixman_image_t* image = nullptr;
    bool sdlStale = false;
};

std::uint32_t Premultiplied(std::uint32_t argb)
{
    const std::uint32_t a = argb >> 24;
    auto channel = [&](int shift) {
        return ((((argb >> shift) & 0xFFu) * a + 127u) / 255u) << shift;
    };
    return (a << 24) | channel(16) | channel(8) | channel(0);
}

MemoryTexture& AsMemory(const PresenterTexture& texture)
{
    auto* memory = dynamic_cast<const MemoryTexture*>(&texture);
    if (memory == nullptr) throw ResultError(kInvalidArg, "texture of another presenter");
    return const_cast<MemoryTexture&>(*memory);
}

pixman_fixed_t Fixed(double value) { return pixman_double_to_fixed(value); }

}  // namespace

MemoryPresenter::MemoryPresenter(int width, int height) : width(width), height(height)
{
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
        const std::string why = SDL_GetError();
        SDL_FreeSurface(surface);
        throw ResultError(kFail, "cannot make the software renderer: " + why);
    }
    frame = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, static_cast<std::uint32_t*>(surface->pixels),
                                     surface->pitch);
    try {
        if (frame == nullptr) throw ResultError(kOutOfMemory, "cannot make the frame's pixman image");
        sdl = std::make_unique<SdlPresenter>(renderer);
        Clear(0xFF000000u);
        Present();
    } catch (...) {
        if (frame != nullptr) pixman_image_unref(frame);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
        throw;
    }
}

MemoryPresenter::~MemoryPresenter()
{
    sdl.reset();
    pixman_image_unref(frame);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

void MemoryPresenter::Flush()
{
    if (SDL_RenderFlush(renderer) < 0) {
        throw ResultError(kFail, std::string("SDL_RenderFlush failed: ") + SDL_GetError());
    }
}

void MemoryPresenter::ResolveClear(const Rect* covered)
{
    if (!pendingClear) return;
    const std::uint32_t colour = *pendingClear | 0xFF000000u;
    pendingClear.reset();
    auto fill = [&](int left, int top, int right, int bottom) {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, width);
        bottom = std::min(bottom, height);
        if (right <= left || bottom <= top) return;
        pixman_fill(static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4, 32, left, top, right - left,
                    bottom - top, colour);
    };
    if (covered == nullptr || !HasArea(*covered)) {
        fill(0, 0, width, height);
        return;
    }
    const Rect c = *covered;
    fill(0, 0, width, c.top);               // above
    fill(0, c.bottom, width, height);       // below
    fill(0, c.top, c.left, c.bottom);       // left
    fill(c.right, c.top, width, c.bottom);  // right
}

std::unique_ptr<PresenterTexture> MemoryPresenter::CreateTexture(int w, int h, TextureUse use)
{
    auto inner = sdl->CreateTexture(w, h, use);
    return std::make_unique<MemoryTexture>(std::move(inner), w, h, use);
}

void MemoryPresenter::UpdateTexture(PresenterTexture& texture, const std::uint32_t* texels, int pitch)
{
    MemoryTexture& memory = AsMemory(texture);
    if (texels == nullptr || pitch < memory.width) {
        throw ResultError(kInvalidArg, "UpdateTexture: no texels or a pitch below the width");
    }
    const int stride = memory.width + 1;
    for (int y = 0; y <= memory.height; ++y) {
        const std::uint32_t* from = texels + static_cast<std::ptrdiff_t>(std::min(y, memory.height - 1)) * pitch;
        std::uint32_t* to = memory.texels.data() + static_cast<std::ptrdiff_t>(y) * stride;
        if (memory.Opaque()) {
            std::copy(from, from + memory.width, to);
        } else {
            std::transform(from, from + memory.width, to, Premultiplied);
        }
        to[memory.width] = to[memory.width - 1];
    }
    if (memory.Opaque()) {
        memory.sdlStale = true;
    } else {
        sdl->UpdateTexture(*memory.sdlTexture, texels, pitch);
    }
}

ViewportSize MemoryPresenter::Viewport() const { return ViewportSize{width, height}; }

void MemoryPresenter::Clear(std::uint32_t argb)
{
    Flush();  // draws queued before the clear are covered by it anyway
    pendingClear = argb;
}

void MemoryPresenter::DrawSprite(const PresenterTexture& texture, const Rect& source, const SpriteTransform& transform)
{
    MemoryTexture& memory = AsMemory(texture);
    // Cut the source to the texture and its repeated edge, as SDL's path does.
    const Rect cut{std::max(source.left, 0), std::max(source.top, 0), std::min(source.right, memory.width + 1),
                   std::min(source.bottom, memory.height + 1)};
    const Rect to = SpriteDestination(source, transform);
    if (!HasArea(cut) || !HasArea(to)) {
        ResolveClear(nullptr);
        return;
    }
    Flush();
    ResolveClear(clip || !memory.Opaque() ? nullptr : &to);
    // Destination pixel centres map linearly onto the source rectangle.
    const double sx = static_cast<double>(cut.right - cut.left) / (to.right - to.left);
    const double sy = static_cast<double>(cut.bottom - cut.top) / (to.bottom - to.top);
    pixman_transform_t m;
    pixman_transform_init_identity(&m);
    m.matrix[0][0] = Fixed(sx);
    m.matrix[0][2] = Fixed(cut.left);
    m.matrix[1][1] = Fixed(sy);
    m.matrix[1][2] = Fixed(cut.top);
    pixman_image_set_transform(memory.image, &m);
    if (clip) {
        pixman_region32_t region;
        pixman_region32_init_rect(&region, clip->left, clip->top,
                                  static_cast<unsigned>(std::max(0, clip->right - clip->left)),
                                  static_cast<unsigned>(std::max(0, clip->bottom - clip->top)));
        pixman_image_set_clip_region32(frame, &region);
        pixman_region32_fini(&region);
    }
    pixman_image_composite32(memory.Opaque() ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, memory.image, nullptr, frame, 0, 0, 0, 0,
                             to.left, to.top, to.right - to.left, to.bottom - to.top);
    if (clip) pixman_image_set_clip_region32(frame, nullptr);
}

void MemoryPresenter::DrawTriangles(const PresenterVertex* vertices, int count, const PresenterTexture* texture)
{
    ResolveClear(nullptr);
    const PresenterTexture* inner = nullptr;
    if (texture != nullptr) {
        MemoryTexture& memory = AsMemory(*texture);
        if (memory.sdlStale) {
            sdl->UpdateTexture(*memory.sdlTexture, memory.texels.data(), memory.width + 1);
            memory.sdlStale = false;
        }
        inner = memory.sdlTexture.get();
    }
    sdl->DrawTriangles(vertices, count, inner);
}

void MemoryPresenter::SetClip(const Rect* newClip)
{
    sdl->SetClip(newClip);
    if (newClip == nullptr) {
        clip.reset();
    } else {
        clip = *newClip;
    }
}

void MemoryPresenter::Present()
{
    ResolveClear(nullptr);
    Flush();
}

const std::uint32_t* MemoryPresenter::Pixels()
{
    Present();
    return static_cast<const std::uint32_t*>(surface->pixels);
}

int MemoryPresenter::PitchInTexels() const noexcept { return surface->pitch / 4; }

std::vector<std::uint32_t> MemoryPresenter::ReadPixels()
{
    const std::uint32_t* pixels = Pixels();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * PitchInTexels();
        for (int x = 0; x < width; ++x) {
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                row[x] & 0x00FFFFFFu;
        }
    }
    return out;
}

}  // namespace kanvo
