// A presenter for tests: keeps the textures' texels and records every draw.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "present/presenter.h"

namespace kanvo::test {

// The size is fixed at construction, while texels stays empty until the first UpdateTexture.
class RecordedTexture : public PresenterTexture {
public:
    RecordedTexture(int width, int height) : width(width), height(height) {}
    int Width() const noexcept override { return width; }
    int Height() const noexcept override { return height; }
    std::vector<std::uint32_t> texels;
    int updates = 0;

private:
    int width;
    int height;
};

// The vertices are a copy, but the texture is a borrowed pointer that dangles once its owner
// destroys the texture.
struct DrawCall {
    std::vector<PresenterVertex> vertices;
    const PresenterTexture* texture;
};

class RecordingPresenter : public Presenter {
public:
    explicit RecordingPresenter(ViewportSize size = {1024, 768}) : size(size) {}

    std::unique_ptr<PresenterTexture> CreateTexture(int width, int height, TextureUse) override
    {
        ++texturesCreated;
        return std::make_unique<RecordedTexture>(width, height);
    }
    void UpdateTexture(PresenterTexture& texture, const std::uint32_t* texels, int pitch) override
    {
        // The cast is unchecked, so the texture must be one that CreateTexture here returned.
        auto& recorded = static_cast<RecordedTexture&>(texture);
        // Pitch counts texels, not bytes, and padding is kept: width 100, pitch 128 and height 10
        // store 1280 texels, with row y starting at y * 128.
        recorded.texels.assign(texels, texels + static_cast<std::size_t>(pitch) * recorded.Height());
        ++recorded.updates;
    }
    ViewportSize Viewport() const override { return size; }
    void Clear(std::uint32_t) override {}
    void DrawSprite(const PresenterTexture&, const Rect&, const SpriteTransform&) override {}
    void DrawTriangles(const PresenterVertex* vertices, int count, const PresenterTexture* texture) override
    {
        if (record) draws.push_back({std::vector<PresenterVertex>(vertices, vertices + count), texture});
        ++drawCount;
    }
    void SetClip(const Rect*) override {}
    void Present() override {}

    // Viewport reads this on each call, so a test can resize the window between frames.
    ViewportSize size;
    bool record = true;  // off: count draws without copying them (allocation checks)
    int texturesCreated = 0;
    // Goes up even with record off, so it can exceed draws.size().
    int drawCount = 0;
    std::vector<DrawCall> draws;
};

}  // namespace kanvo::test
