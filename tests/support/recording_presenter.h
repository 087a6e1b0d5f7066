// A presenter that draws nothing and records every call, for tests of what the
// scene and the dialog ask the device to do.  The viewport size is chosen by the
// test; a failure can be injected into the n-th texture creation and into draws.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/result.h"
#include "present/presenter.h"
#include "present/sprite_geometry.h"

namespace kanvo::test {

class RecordingTexture : public PresenterTexture {
public:
    RecordingTexture(int id, int width, int height, TextureUse use) : id(id), width(width), height(height), use(use) {}
    int Width() const noexcept override { return width; }
    int Height() const noexcept override { return height; }

    int id;
    int width;
    int height;
    TextureUse use;
    int updates = 0;
    std::vector<std::uint32_t> texels;  // the last upload, width x height
};

struct SpriteCall {
    int textureId;
    Rect source;
    SpriteTransform transform;
    Rect destination;  // SpriteDestination(source, transform)
};

class RecordingPresenter : public Presenter {
public:
    explicit RecordingPresenter(int width = 1280, int height = 720) : viewport{width, height} {}

    std::unique_ptr<PresenterTexture> CreateTexture(int width, int height, TextureUse use) override
    {
        ++createCalls;
        if (failCreateAt == createCalls) {
            throw ResultError(failCode, "injected texture failure");
        }
        return std::make_unique<RecordingTexture>(createCalls, width, height, use);
    }
    void UpdateTexture(PresenterTexture& texture, const std::uint32_t* texels, int pitch) override
    {
        auto& recorded = dynamic_cast<RecordingTexture&>(texture);
        ++recorded.updates;
        ++updateCalls;
        recorded.texels.clear();
        for (int y = 0; y < recorded.height; ++y) {
            recorded.texels.insert(recorded.texels.end(), texels + static_cast<std::ptrdiff_t>(y) * pitch,
                                   texels + static_cast<std::ptrdiff_t>(y) * pitch + recorded.width);
        }
    }
    ViewportSize Viewport() const override { return viewport; }
    void Clear(std::uint32_t argb) override { clears.push_back(argb); }
    void DrawSprite(const PresenterTexture& texture, const Rect& source, const SpriteTransform& transform) override
    {
        if (failDraws) {
            throw ResultError(failCode, "injected drawing failure");
        }
        sprites.push_back(SpriteCall{dynamic_cast<const RecordingTexture&>(texture).id, source, transform,
                                     SpriteDestination(source, transform)});
    }
    void DrawTriangles(const PresenterVertex* vertices, int count, const PresenterTexture*) override
    {
        triangleVertices.insert(triangleVertices.end(), vertices, vertices + count);
    }
    void SetClip(const Rect* clip) override { clips.push_back(clip ? *clip : Rect{-1, -1, -1, -1}); }
    void Present() override { ++presents; }

    // Forgets the draws (not the textures) so that one frame can be looked at.
    void ForgetDraws()
    {
        clears.clear();
        sprites.clear();
        triangleVertices.clear();
        clips.clear();
    }

    ViewportSize viewport;
    int createCalls = 0;
    int failCreateAt = 0;  // 1-based; 0: never fail
    HRESULT failCode = kOutOfMemory;
    bool failDraws = false;  // every DrawSprite fails while set
    int updateCalls = 0;
    int presents = 0;
    std::vector<std::uint32_t> clears;
    std::vector<SpriteCall> sprites;
    std::vector<PresenterVertex> triangleVertices;
    std::vector<Rect> clips;
};

}  // namespace kanvo::test
