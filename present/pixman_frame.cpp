#include "present/pixman_frame.h"

#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/result.h"
#include "present/sdl_presenter.h"
#include "present/sprite_geometry.h"

namespace kanvo {

namespace {

// A texture drawn by pixman.  It keeps its texels here, with a repeated last column
// and row so that sampling past the edge clamps; texels with alpha are kept
// premultiplied, as pixman blends them.  The SDL texture behind it serves SDL's own
// draws (triangles): textures with alpha are filled at once, the opaque streaming
// ones only when SDL draws with them.
class PixmanTexture : public PresenterTexture {
public:
    PixmanTexture(std::unique_ptr<PresenterTexture> sdl, int width, int height, TextureUse use)
        : sdlTexture(std::move(sdl)), width(width), height(height), use(use)
    {
        texels.assign(static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(height + 1), 0u);
        image = pixman_image_create_bits(Opaque() ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, width + 1, height + 1,
                                         texels.data(), (width + 1) * 4);
        if (image == nullptr) throw ResultError(kOutOfMemory, "cannot make a pixman image");
        pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
    }
    ~PixmanTexture() override { pixman_image_unref(image); }
    PixmanTexture(const PixmanTexture&) = delete;
    PixmanTexture& operator=(const PixmanTexture&) = delete;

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

PixmanTexture& AsPixman(const PresenterTexture& texture)
{
    auto* pixman = dynamic_cast<const PixmanTexture*>(&texture);
    if (pixman == nullptr) throw ResultError(kInvalidArg, "texture of another presenter");
    return const_cast<PixmanTexture&>(*pixman);
}

pixman_fixed_t Fixed(double value) { return pixman_double_to_fixed(value); }

}  // namespace

bool PixmanFrame::Available() noexcept { return true; }

PixmanFrame::PixmanFrame(SdlPresenter& sdl) : sdl(sdl) {}

PixmanFrame::~PixmanFrame()
{
    if (frame != nullptr) pixman_image_unref(frame);
}

void PixmanFrame::SetTarget(std::uint32_t* newPixels, int newWidth, int newHeight, int newPitchBytes)
{
    if (frame != nullptr && newPixels == pixels && newWidth == width && newHeight == height &&
        newPitchBytes == pitchBytes) {
        return;
    }
    if (frame != nullptr) pixman_image_unref(frame);
    frame = pixman_image_create_bits(PIXMAN_x8r8g8b8, newWidth, newHeight, newPixels, newPitchBytes);
    if (frame == nullptr) throw ResultError(kOutOfMemory, "cannot make the frame's pixman image");
    pixels = newPixels;
    width = newWidth;
    height = newHeight;
    pitchBytes = newPitchBytes;
}

void PixmanFrame::FlushSdl()
{
    if (SDL_RenderFlush(sdl.Renderer()) < 0) {
        throw ResultError(kFail, std::string("SDL_RenderFlush failed: ") + SDL_GetError());
    }
}

void PixmanFrame::ResolveClear(const Rect* covered)
{
    if (!pendingClear) return;
    const std::uint32_t colour = *pendingClear | 0xFF000000u;
    pendingClear.reset();
    // A clip limits the clear as it limits every draw.
    const std::vector<Rect> limits = clip ? *clip : std::vector<Rect>{Rect{0, 0, width, height}};
    for (const Rect& limit : limits) {
        auto fill = [&](int left, int top, int right, int bottom) {
            left = std::max({left, limit.left, 0});
            top = std::max({top, limit.top, 0});
            right = std::min({right, limit.right, width});
            bottom = std::min({bottom, limit.bottom, height});
            if (right <= left || bottom <= top) return;
            pixman_fill(pixels, pitchBytes / 4, 32, left, top, right - left, bottom - top, colour);
        };
        if (covered == nullptr || !HasArea(*covered)) {
            fill(0, 0, width, height);
            continue;
        }
        const Rect c = *covered;
        fill(0, 0, width, c.top);               // above
        fill(0, c.bottom, width, height);       // below
        fill(0, c.top, c.left, c.bottom);       // left
        fill(c.right, c.top, width, c.bottom);  // right
    }
}

std::unique_ptr<PresenterTexture> PixmanFrame::CreateTexture(int w, int h, TextureUse use)
{
    auto inner = sdl.CreateTexture(w, h, use);
    return std::make_unique<PixmanTexture>(std::move(inner), w, h, use);
}

void PixmanFrame::UpdateTexture(PresenterTexture& texture, const std::uint32_t* texels, int pitch)
{
    PixmanTexture& pixman = AsPixman(texture);
    if (texels == nullptr || pitch < pixman.width) {
        throw ResultError(kInvalidArg, "UpdateTexture: no texels or a pitch below the width");
    }
    const int stride = pixman.width + 1;
    for (int y = 0; y <= pixman.height; ++y) {
        const std::uint32_t* from = texels + static_cast<std::ptrdiff_t>(std::min(y, pixman.height - 1)) * pitch;
        std::uint32_t* to = pixman.texels.data() + static_cast<std::ptrdiff_t>(y) * stride;
        if (pixman.Opaque()) {
            std::copy(from, from + pixman.width, to);
        } else {
            std::transform(from, from + pixman.width, to, Premultiplied);
        }
        to[pixman.width] = to[pixman.width - 1];
    }
    if (pixman.Opaque()) {
        pixman.sdlStale = true;
    } else {
        sdl.UpdateTexture(*pixman.sdlTexture, texels, pitch);
    }
}

void PixmanFrame::UpdateTextureAreas(PresenterTexture& texture, const std::uint32_t* texels, int pitch,
                                     const std::vector<Rect>& areas)
{
    PixmanTexture& pixman = AsPixman(texture);
    if (!pixman.Opaque()) {
        UpdateTexture(texture, texels, pitch);  // only the canvas is updated in parts
        return;
    }
    if (texels == nullptr || pitch < pixman.width) {
        throw ResultError(kInvalidArg, "UpdateTexture: no texels or a pitch below the width");
    }
    const int stride = pixman.width + 1;
    for (const Rect& area : areas) {
        const int left = std::max(area.left, 0);
        const int top = std::max(area.top, 0);
        const int right = std::min(area.right, pixman.width);
        const int bottom = std::min(area.bottom, pixman.height);
        if (left >= right || top >= bottom) continue;
        // The last row and column are repeated into the edge beside them.
        const int toBottom = bottom == pixman.height ? bottom + 1 : bottom;
        for (int y = top; y < toBottom; ++y) {
            const std::uint32_t* from = texels + static_cast<std::ptrdiff_t>(std::min(y, pixman.height - 1)) * pitch;
            std::uint32_t* to = pixman.texels.data() + static_cast<std::ptrdiff_t>(y) * stride;
            std::copy(from + left, from + right, to + left);
            if (right == pixman.width) to[pixman.width] = to[pixman.width - 1];
        }
        pixman.sdlStale = true;
    }
}

void PixmanFrame::Clear(std::uint32_t argb)
{
    FlushSdl();  // draws queued before the clear are covered by it anyway
    pendingClear = argb;
}

void PixmanFrame::DrawSprite(const PresenterTexture& texture, const Rect& source, const SpriteTransform& transform)
{
    PixmanTexture& pixman = AsPixman(texture);
    // Cut the source to the texture and its repeated edge, as SDL's path does.
    const Rect cut{std::max(source.left, 0), std::max(source.top, 0), std::min(source.right, pixman.width + 1),
                   std::min(source.bottom, pixman.height + 1)};
    const Rect to = SpriteDestination(source, transform);
    if (!HasArea(cut) || !HasArea(to)) {
        ResolveClear(nullptr);
        return;
    }
    FlushSdl();
    ResolveClear(pixman.Opaque() ? &to : nullptr);
    // Destination pixel centres map linearly onto the source rectangle.
    const double sx = static_cast<double>(cut.right - cut.left) / (to.right - to.left);
    const double sy = static_cast<double>(cut.bottom - cut.top) / (to.bottom - to.top);
    pixman_transform_t m;
    pixman_transform_init_identity(&m);
    m.matrix[0][0] = Fixed(sx);
    m.matrix[0][2] = Fixed(cut.left);
    m.matrix[1][1] = Fixed(sy);
    m.matrix[1][2] = Fixed(cut.top);
    pixman_image_set_transform(pixman.image, &m);
    if (clip) {
        std::vector<pixman_box32_t> boxes;
        boxes.reserve(clip->size());
        for (const Rect& r : *clip) {
            if (HasArea(r)) boxes.push_back(pixman_box32_t{r.left, r.top, r.right, r.bottom});
        }
        pixman_region32_t region;
        pixman_region32_init_rects(&region, boxes.data(), static_cast<int>(boxes.size()));
        pixman_image_set_clip_region32(frame, &region);
        pixman_region32_fini(&region);
    }
    pixman_image_composite32(pixman.Opaque() ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, pixman.image, nullptr, frame, 0, 0, 0, 0,
                             to.left, to.top, to.right - to.left, to.bottom - to.top);
    if (clip) pixman_image_set_clip_region32(frame, nullptr);
}

void PixmanFrame::DrawTriangles(const PresenterVertex* vertices, int count, const PresenterTexture* texture)
{
    ResolveClear(nullptr);
    const PresenterTexture* inner = nullptr;
    if (texture != nullptr) {
        PixmanTexture& pixman = AsPixman(*texture);
        if (pixman.sdlStale) {
            sdl.UpdateTexture(*pixman.sdlTexture, pixman.texels.data(), pixman.width + 1);
            pixman.sdlStale = false;
        }
        inner = pixman.sdlTexture.get();
    }
    sdl.DrawTriangles(vertices, count, inner);
}

void PixmanFrame::SetClip(const Rect* newClip)
{
    ChangeClip(newClip == nullptr ? std::nullopt : std::optional<std::vector<Rect>>(std::vector<Rect>{*newClip}));
    sdl.SetClip(newClip);
}

void PixmanFrame::SetClipRects(const std::vector<Rect>& newClip)
{
    ChangeClip(newClip);
    const Rect bounds = BoundsOf(newClip);
    sdl.SetClip(&bounds);
}

void PixmanFrame::ChangeClip(std::optional<std::vector<Rect>> newClip)
{
    // A clear still held back belongs to the clip it was made under.
    if (pendingClear && newClip != clip) {
        ResolveClear(nullptr);
    }
    clip = std::move(newClip);
}

void PixmanFrame::Finish()
{
    ResolveClear(nullptr);
    FlushSdl();
}

}  // namespace kanvo
