// The scene's device side: the canvas, the bar image and the line drawer across
// device resets, and the composition of each frame.
#include <cstdio>
#include <new>

#include "core/printable_text.h"
#include "core/result.h"
#include "os/diagnostics.h"
#include "picture/png_image.h"
#include "scene/module_resource.h"
#include "scene/saver_scene.h"

namespace kanvo {

HRESULT CSaverScene::CreateDeviceObjects(Presenter& device)
{
    try {
        // 1. The bar image, from the module's resource, at its own size, with alpha.
        const auto bytes = ModuleResource(kBarImageResource);
        const ArgbImage bar = DecodePngMemory(bytes.data(), bytes.size(), "the progress bar's image (resource 3)");
        barImage = device.CreateTexture(bar.width, bar.height, TextureUse::kStaticAlpha);
        device.UpdateTexture(*barImage, bar.texels.data(), bar.width);
        // 2. and 3. The canvas, white, at the scale of this screen.
        line = SoftwareLine(nullptr);
        canvas.reset();
        canvasSurface.reset();
        MakeCanvas(device, CanvasScaleFor(Sharp, device.Viewport().height));
        // 4. A fresh line drawer onto it.
        line = SoftwareLine(canvasSurface.get(), canvasScale);
        lastShown.reset();
        return kOk;
    } catch (const ResultError& error) {
        WriteDiagnosticF("Kanvo: cannot create the device objects: %s\n", PrintableText(error.what()).c_str());
        return error.code();
    } catch (const std::bad_alloc&) {
        WriteDiagnosticF("Kanvo: cannot create the device objects: out of memory\n");
        return kOutOfMemory;
    }
}

void CSaverScene::MakeCanvas(Presenter& device, int scale)
{
    const int side = kCanvasSize * scale;
    std::unique_ptr<PresenterTexture> texture = device.CreateTexture(side, side, TextureUse::kStreamingOpaque);
    auto surface = std::make_unique<Surface>(side, side);
    if (!canvasSurface) {
        surface->Clear(0xFFFFFFFFu);
    } else if (scale > canvasScale) {
        // Each old texel becomes a block of new ones: the picture looks as it did.
        const int f = scale / canvasScale;
        const std::uint32_t* from = canvasSurface->Pixels();
        std::uint32_t* to = surface->Pixels();
        for (int y = 0; y < side; ++y) {
            const std::uint32_t* row = from + static_cast<std::ptrdiff_t>(y / f) * canvasSurface->GetWidth();
            for (int x = 0; x < side; ++x) to[static_cast<std::ptrdiff_t>(y) * side + x] = row[x / f];
        }
    } else {
        // Each block of old texels becomes their mean, channel by channel, rounded.
        const int f = canvasScale / scale;
        const int oldSide = canvasSurface->GetWidth();
        const std::uint32_t* from = canvasSurface->Pixels();
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                std::uint32_t sums[3] = {0, 0, 0};
                for (int dy = 0; dy < f; ++dy) {
                    const std::uint32_t* row = from + static_cast<std::ptrdiff_t>(y * f + dy) * oldSide + x * f;
                    for (int dx = 0; dx < f; ++dx) {
                        for (int c = 0; c < 3; ++c) sums[c] += (row[dx] >> (8 * c)) & 0xFFu;
                    }
                }
                const std::uint32_t n = static_cast<std::uint32_t>(f * f);
                std::uint32_t texel = 0;
                for (int c = 0; c < 3; ++c) texel |= ((sums[c] + n / 2) / n) << (8 * c);
                surface->Pixels()[static_cast<std::ptrdiff_t>(y) * side + x] = texel;
            }
        }
    }
    // The view keeps its place on the canvas, in the new canvas's texels.
    const float ratio = static_cast<float>(scale) / static_cast<float>(canvasScale);
    viewX *= ratio;
    viewY *= ratio;
    viewWidth *= ratio;
    viewHeight *= ratio;
    canvas = std::move(texture);
    canvasSurface = std::move(surface);
    canvasScale = scale;
    line.SetTarget(canvasSurface.get(), canvasScale);
    canvasChanged = true;
    canvasWhole = true;
    lastShown.reset();
}

void CSaverScene::ReleaseDeviceObjects()
{
    canvas.reset();
    line = SoftwareLine(nullptr);
    canvasSurface.reset();
    barImage.reset();
    canvasChanged = false;
    canvasWhole = false;
    lastShown.reset();
    // A fully prepared current artwork starts afresh with the next picture; one still
    // being prepared goes on, on the new white canvas.
    if (slots.current && slots.current->IsDecoded() && slots.current->Artwork().IsFullyPrepared()) {
        slots.current.reset();
    }
}

void CSaverScene::Render(Presenter& device, double, float)
{
    if (!canvas || !canvasSurface) {
        return;
    }
    const Composition composition = ComposeFor(device.Viewport());
    if (canvasWhole) {
        device.UpdateTexture(*canvas, canvasSurface->Pixels(), CanvasSide());
    } else if (canvasChanged) {
        // Only the texels the strokes changed since the last frame.
        device.UpdateTextureAreas(*canvas, canvasSurface->Pixels(), CanvasSide(), ChangedTexels());
    }
    if (composition.visible) {
        device.DrawSprite(*canvas, composition.canvas.source, composition.canvas.transform);
        if (barImage) {
            for (const SpriteDraw& piece : composition.bar) {
                device.DrawSprite(*barImage, piece.source, piece.transform);
            }
        }
    }
    // Recorded only once every draw succeeded: a frame that failed on the way is
    // composed again at the next frame instead of leaving a stale one on screen.
    canvasChanged = false;
    canvasWhole = false;
    lastShown = KeyOf(composition);
    pending = *lastShown;
    shownViewport = device.Viewport();
    line.ClearDamage();
}

void CSaverScene::FrameNotShown() { lastShown.reset(); }

std::optional<std::vector<Rect>> CSaverScene::FrameDamage(ViewportSize viewport) const
{
    if (!canvas || !lastShown || viewport.width != shownViewport.width || viewport.height != shownViewport.height) {
        return std::nullopt;
    }
    return DamageBetween(*lastShown, ComposeFor(viewport), ChangedTexels(), viewport.width, viewport.height);
}

std::vector<Rect> CSaverScene::ChangedTexels() const
{
    // The line drawer's damage is in texels of the unscaled canvas.
    std::vector<Rect> texels = line.GetDamage().Rects();
    for (Rect& r : texels) {
        r = Rect{r.left * canvasScale, r.top * canvasScale, r.right * canvasScale, r.bottom * canvasScale};
    }
    return texels;
}

}  // namespace kanvo
