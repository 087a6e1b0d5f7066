// The Windows build carries no pixman: SDL's own renderer (Direct3D, or its
// software path) draws every frame there, so no presenter makes a pixman frame.
#include "present/pixman_frame.h"

#include "core/result.h"

namespace kanvo {

bool PixmanFrame::Available() noexcept { return false; }

struct PixmanFrame::Bands {};

PixmanFrame::PixmanFrame(SdlPresenter& sdl) : sdl(sdl)
{
    throw ResultError(kNotSupported, "drawing with pixman: not in this build");
}

PixmanFrame::~PixmanFrame() = default;

// Never reached: no frame exists.
void PixmanFrame::SetTarget(std::uint32_t*, int, int, int) {}
std::unique_ptr<PresenterTexture> PixmanFrame::CreateTexture(int, int, TextureUse) { return nullptr; }
void PixmanFrame::UpdateTexture(PresenterTexture&, const std::uint32_t*, int) {}
void PixmanFrame::UpdateTextureAreas(PresenterTexture&, const std::uint32_t*, int, const std::vector<Rect>&) {}
void PixmanFrame::Clear(std::uint32_t) {}
void PixmanFrame::DrawSprite(const PresenterTexture&, const Rect&, const SpriteTransform&) {}
void PixmanFrame::DrawTriangles(const PresenterVertex*, int, const PresenterTexture*) {}
void PixmanFrame::SetClip(const Rect*) {}
void PixmanFrame::SetClipRects(const std::vector<Rect>&) {}
void PixmanFrame::Finish() {}
void PixmanFrame::ResolveClear(const Rect*) {}
void PixmanFrame::FlushSdl() {}

}  // namespace kanvo
