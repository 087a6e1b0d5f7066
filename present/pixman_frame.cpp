#include "present/pixman_frame.h"

#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/result.h"
#include "present/sdl_presenter.h"
#include "present/sprite_geometry.h"
#include "raster/band_threads.h"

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
    ~PixmanTexture() override
    {
        for (pixman_image_t* band : bandImages) {
            if (band != nullptr) pixman_image_unref(band);
        }
        pixman_image_unref(image);
    }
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

    // The image band `band` samples from: the texture's own for band 0, else one of
    // its own over the same texels (a pixman image is not shared between threads),
    // made at its first use.  Null when pixman has no memory for it.
    pixman_image_t* BandImage(int band)
    {
        if (band == 0) return image;
        pixman_image_t*& made = bandImages[static_cast<std::size_t>(band)];
        if (made == nullptr) {
            made = pixman_image_create_bits(Opaque() ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, width + 1, height + 1,
                                            texels.data(), (width + 1) * 4);
            if (made != nullptr) {
                pixman_image_set_filter(made, PIXMAN_FILTER_BILINEAR, nullptr, 0);
                pixman_image_set_repeat(made, PIXMAN_REPEAT_PAD);
            }
        }
        return made;
    }
    std::array<pixman_image_t*, BandThreads::kMaxBands> bandImages{};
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

namespace {

// A band is worth a thread from about this many pixels on (some 0.3 ms of
// scaling, against the few microseconds of waking a thread).
constexpr long long kBandPixels = 256 * 1024;

// Changed texels are copied in bands from this many on (some 0.2 ms of copying),
// in blocks of 2^kCopyBlockShift rows shared out in turn.
constexpr long long kCopyTexels = 512 * 1024;
constexpr int kCopyBlockShift = 4;

}  // namespace

// Each band's pixman images (a pixman image is not shared between threads): band 0
// draws with the frame's own, the others with their own images of the frame.
struct PixmanFrame::Bands {
    struct Work {
        pixman_op_t op = PIXMAN_OP_SRC;
        std::array<pixman_image_t*, BandThreads::kMaxBands> sources{};
        std::array<pixman_image_t*, BandThreads::kMaxBands> targets{};
        int top = 0;  // the rows drawn
        int bottom = 0;
        Rect to;
    };

    Bands() = default;
    ~Bands()
    {
        for (pixman_image_t* image : frames) {
            if (image != nullptr) pixman_image_unref(image);
        }
    }
    Bands(const Bands&) = delete;
    Bands& operator=(const Bands&) = delete;

    // Band `band` of `count`: its share of the rows.
    static void Scale(void* context, int band, int count)
    {
        const Work& work = *static_cast<const Work*>(context);
        const int rows = work.bottom - work.top;
        const int top = work.top + static_cast<int>(static_cast<long long>(rows) * band / count);
        const int bottom = work.top + static_cast<int>(static_cast<long long>(rows) * (band + 1) / count);
        if (bottom <= top) return;
        // The source origin moves with the band, so every pixel keeps the sample
        // position it has in a single pass over the whole rectangle.
        pixman_image_composite32(work.op, work.sources[static_cast<std::size_t>(band)], nullptr,
                                 work.targets[static_cast<std::size_t>(band)], 0, top - work.to.top, 0, 0, work.to.left,
                                 top, work.to.right - work.to.left, bottom - top);
    }

    // Band i's image of the frame (i >= 1), on the pixels given; null when pixman
    // has no memory for it.
    pixman_image_t* Frame(int band, std::uint32_t* pixels, int width, int height, int pitchBytes)
    {
        if (pixels != framePixels || width != frameWidth || height != frameHeight || pitchBytes != framePitch) {
            for (pixman_image_t*& image : frames) {
                if (image != nullptr) pixman_image_unref(image);
                image = nullptr;
            }
            framePixels = pixels;
            frameWidth = width;
            frameHeight = height;
            framePitch = pitchBytes;
        }
        pixman_image_t*& image = frames[static_cast<std::size_t>(band)];
        if (image == nullptr) image = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, pixels, pitchBytes);
        return image;
    }

    std::array<pixman_image_t*, BandThreads::kMaxBands> frames{};
    std::uint32_t* framePixels = nullptr;
    int frameWidth = 0;
    int frameHeight = 0;
    int framePitch = 0;
};

bool PixmanFrame::Available() noexcept { return true; }

PixmanFrame::PixmanFrame(SdlPresenter& sdl) : sdl(sdl) {}

PixmanFrame::~PixmanFrame()
{
    bands.reset();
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
    // Many changed texels (the wipe on the sharp canvas) are copied in bands of
    // rows on the band threads.
    long long changed = 0;
    for (const Rect& area : areas) {
        if (HasArea(area)) changed += static_cast<long long>(area.right - area.left) * (area.bottom - area.top);
    }
    struct Copy {
        PixmanTexture& pixman;
        const std::uint32_t* texels;
        int pitch;
        const std::vector<Rect>& areas;
    } copy{pixman, texels, pitch, areas};
    const auto copyBand = [](void* context, int band, int bands) {
        const Copy& c = *static_cast<const Copy*>(context);
        const int stride = c.pixman.width + 1;
        for (const Rect& area : c.areas) {
            const int left = std::max(area.left, 0);
            const int top = std::max(area.top, 0);
            const int right = std::min(area.right, c.pixman.width);
            const int bottom = std::min(area.bottom, c.pixman.height);
            if (left >= right || top >= bottom) continue;
            // The last row and column are repeated into the edge beside them.
            const int toBottom = bottom == c.pixman.height ? bottom + 1 : bottom;
            for (int y = top; y < toBottom; ++y) {
                if (bands > 1 && (y >> kCopyBlockShift) % bands != band) continue;
                const std::uint32_t* from =
                    c.texels + static_cast<std::ptrdiff_t>(std::min(y, c.pixman.height - 1)) * c.pitch;
                std::uint32_t* to = c.pixman.texels.data() + static_cast<std::ptrdiff_t>(y) * stride;
                std::copy(from + left, from + right, to + left);
                if (right == c.pixman.width) to[c.pixman.width] = to[c.pixman.width - 1];
            }
        }
    };
    BandThreads::Shared().Run(static_cast<int>(std::min<long long>(changed / kCopyTexels + 1, BandThreads::kMaxBands)),
                              copyBand, &copy);
    if (changed > 0) pixman.sdlStale = true;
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
    // The rows drawn and about how many pixels: the bands share them out.
    int top = std::max(to.top, 0);
    int bottom = std::min(to.bottom, height);
    long long pixelsDrawn = 0;
    const long long across = std::max(0, std::min(to.right, width) - std::max(to.left, 0));
    if (clip) {
        int clipTop = bottom;
        int clipBottom = top;
        for (const Rect& r : *clip) {
            const Rect c{std::max(r.left, to.left), std::max(r.top, top), std::min(r.right, to.right),
                         std::min(r.bottom, bottom)};
            if (!HasArea(c)) continue;
            pixelsDrawn += static_cast<long long>(c.right - c.left) * (c.bottom - c.top);
            clipTop = std::min(clipTop, c.top);
            clipBottom = std::max(clipBottom, c.bottom);
        }
        top = clipTop;
        bottom = clipBottom;
    } else {
        pixelsDrawn = across * std::max(0, bottom - top);
    }
    int count = static_cast<int>(std::clamp<long long>(pixelsDrawn / kBandPixels, 1, BandThreads::Limit()));
    if (count > 1 && !bands) bands = std::make_unique<Bands>();
    if (bottom <= top) {
        count = 1;
        top = to.top;
        bottom = to.bottom;
    }
    Bands::Work work;
    work.op = pixman.Opaque() ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
    work.to = to;
    work.top = top;
    work.bottom = bottom;
    for (int band = 0; band < count; ++band) {
        pixman_image_t* source = pixman.BandImage(band);
        pixman_image_t* target = band == 0 ? frame : bands->Frame(band, pixels, width, height, pitchBytes);
        if (source == nullptr || target == nullptr) {
            count = band;  // pixman without memory: fewer bands
            break;
        }
        work.sources[static_cast<std::size_t>(band)] = source;
        work.targets[static_cast<std::size_t>(band)] = target;
    }
    std::optional<pixman_region32_t> region;
    if (clip) {
        std::vector<pixman_box32_t> boxes;
        boxes.reserve(clip->size());
        for (const Rect& r : *clip) {
            if (HasArea(r)) boxes.push_back(pixman_box32_t{r.left, r.top, r.right, r.bottom});
        }
        region.emplace();
        pixman_region32_init_rects(&*region, boxes.data(), static_cast<int>(boxes.size()));
    }
    for (int band = 0; band < count; ++band) {
        pixman_image_set_transform(work.sources[static_cast<std::size_t>(band)], &m);
        if (region) pixman_image_set_clip_region32(work.targets[static_cast<std::size_t>(band)], &*region);
    }
    BandThreads::Shared().Run(count, &Bands::Scale, &work);
    if (region) {
        for (int band = 0; band < count; ++band) {
            pixman_image_set_clip_region32(work.targets[static_cast<std::size_t>(band)], nullptr);
        }
        pixman_region32_fini(&*region);
    }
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
