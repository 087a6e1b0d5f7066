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
        // 2. and 3. The canvas, white.
        canvas = device.CreateTexture(kCanvasSize, kCanvasSize, TextureUse::kStreamingOpaque);
        canvasSurface = std::make_unique<Surface>(kCanvasSize, kCanvasSize);
        canvasSurface->Clear(0xFFFFFFFFu);
        canvasChanged = true;
        // 4. A fresh line drawer onto it.
        line = SoftwareLine(canvasSurface.get());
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

void CSaverScene::ReleaseDeviceObjects()
{
    canvas.reset();
    line = SoftwareLine(nullptr);
    canvasSurface.reset();
    barImage.reset();
    canvasChanged = false;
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
    if (canvasChanged) {
        device.UpdateTexture(*canvas, canvasSurface->Pixels(), kCanvasSize);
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
    return DamageBetween(*lastShown, ComposeFor(viewport), line.GetDamage().Rects(), viewport.width, viewport.height);
}

}  // namespace kanvo
