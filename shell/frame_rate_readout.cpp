/*
 * Measures how many frames are drawn and how much processor time the process takes, and paints
 * both figures over the wrapped scene's frame. Each Render adds one to a count; once a span has
 * lasted a second, OnFrameMove turns that count and the two clock differences into text and starts
 * the next span from the same readings. Render lays the text out from the right edge and draws box
 * and letters in one call. Initialize has to run first, as it takes the readings the first span is
 * measured from.
 */
#include "shell/frame_rate_readout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "os/ticks.h"
#include "shell/process_time.h"

namespace kanvo {

namespace {

// The figures are taken anew after this many milliseconds.
constexpr std::uint32_t kSpanMilliseconds = 1000;
constexpr std::uint32_t kTextColor = 0xFFFFFFFFu;
constexpr std::uint32_t kBackingColor = 0xB0000000u;

// A glyph: five rows of three pixels, the top row first, the left pixel as bit 2.
struct PixelGlyph {
    char c;
    std::uint8_t rows[5];
};

// These are the characters of FrameRateText's format apart from the space; a new letter there
// needs a glyph here, or it shows as a gap.
constexpr PixelGlyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {'%', {5, 1, 2, 4, 5}},
    {'F', {7, 4, 6, 4, 4}}, {'P', {7, 5, 7, 4, 4}}, {'S', {7, 4, 7, 1, 7}}, {'C', {7, 4, 4, 4, 7}},
    {'U', {5, 5, 5, 5, 7}},
};

constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;
constexpr int kAdvance = kGlyphWidth + 1;

const PixelGlyph* FindGlyph(char c)
{
    for (const PixelGlyph& glyph : kGlyphs) {
        if (glyph.c == c) {
            return &glyph;
        }
    }
    return nullptr;
}

// Two triangles, a-b-c and b-d-c, share the diagonal and turn the same way. The texture
// coordinates stay 0 because the readout is drawn without a texture.
void AppendRect(float left, float top, float right, float bottom, std::uint32_t argb,
                std::vector<PresenterVertex>* vertices)
{
    const PresenterVertex a{left, top, argb, 0.0f, 0.0f};
    const PresenterVertex b{right, top, argb, 0.0f, 0.0f};
    const PresenterVertex c{left, bottom, argb, 0.0f, 0.0f};
    const PresenterVertex d{right, bottom, argb, 0.0f, 0.0f};
    vertices->insert(vertices->end(), {a, b, c, b, d, c});
}

}  // namespace

std::string FrameRateText(int frames, std::uint32_t milliseconds, double cpuSeconds)
{
    if (milliseconds == 0) {
        return std::string();
    }
    const double seconds = milliseconds / 1000.0;
    const double rate = std::max(0, frames) / seconds;
    // 60 frames and 0.12 s of processor time in 1001 ms give "59.9 FPS  12% CPU". The lower bound
    // also catches a negative difference, which arises when the later clock reading failed and
    // came back as 0.
    const double load = std::clamp(cpuSeconds / seconds * 100.0, 0.0, 9999.0);
    char line[64];
    std::snprintf(line, sizeof line, "%.1f FPS  %d%% CPU", rate, static_cast<int>(std::lround(load)));
    return line;
}

int AppendPixelText(const std::string& text, int x, int y, int scale, std::uint32_t argb,
                    std::vector<PresenterVertex>* vertices)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const PixelGlyph* glyph = FindGlyph(text[i]);
        if (glyph == nullptr) {
            continue;
        }
        // The place comes from the index in the text, so a character without a glyph still takes
        // up its four font pixels.
        const int left = x + static_cast<int>(i) * kAdvance * scale;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                if ((glyph->rows[row] >> (kGlyphWidth - 1 - column)) & 1) {
                    const float px = static_cast<float>(left + column * scale);
                    const float py = static_cast<float>(y + row * scale);
                    AppendRect(px, py, px + static_cast<float>(scale), py + static_cast<float>(scale), argb, vertices);
                }
            }
        }
    }
    const int count = static_cast<int>(text.size());
    // The gap after the last glyph is not counted: 17 characters at scale 2 are (17 * 4 - 1) * 2 =
    // 134 pixels wide.
    return count == 0 ? 0 : (count * kAdvance - 1) * scale;
}

FrameRateScene::FrameRateScene(std::unique_ptr<CSaverSceneBase> inner, TickSource ticks, CpuSource cpuSeconds)
    : SceneOverlay(std::move(inner)), ticks(ticks ? std::move(ticks) : TickSource(TickCount)),
      cpuSeconds(cpuSeconds ? std::move(cpuSeconds) : CpuSource(ProcessCpuSeconds))
{
}

HRESULT FrameRateScene::Initialize()
{
    const HRESULT result = inner->Initialize();
    // Read after the scene's own start, so that its loading time does not count in the first span.
    spanStart = ticks();
    cpuAtSpanStart = cpuSeconds();
    framesInSpan = 0;
    return result;
}

void FrameRateScene::OnFrameMove(Presenter& device, double time, float elapsed)
{
    inner->OnFrameMove(device, time, elapsed);
    const std::uint32_t now = ticks();
    const std::uint32_t span = TicksSince(now, spanStart);
    if (span < kSpanMilliseconds) {
        return;
    }
    const double cpu = cpuSeconds();
    // The span's true length is used, so a late update does not falsify the rate: 30 frames in
    // 1500 ms read as 20.0.
    std::string next = FrameRateText(framesInSpan, span, cpu - cpuAtSpanStart);
    if (next != text) {
        text = std::move(next);
        textChanged = true;
    }
    spanStart = now;
    cpuAtSpanStart = cpu;
    framesInSpan = 0;
}

void FrameRateScene::Render(Presenter& device, double time, float elapsed)
{
    inner->Render(device, time, elapsed);
    ++framesInSpan;
    textChanged = false;
    if (text.empty()) {
        return;
    }
    // Font pixels of 1 to 4 screen pixels: legible in a small preview, modest on
    // a large screen.
    const ViewportSize view = device.Viewport();
    // A height of 100 gives 0, raised to 1; 480 gives 2; 1080 gives 4.
    const int scale = std::clamp(view.height / 240, 1, 4);
    const int margin = 4 * scale;
    const int padding = 2 * scale;
    // The same width AppendPixelText returns, needed beforehand because the box must come before
    // the letters it lies under.
    const int width = static_cast<int>(text.size()) * kAdvance * scale - scale;
    const int right = view.width - margin;
    const int left = right - width;
    const int top = margin;
    vertices.clear();
    AppendRect(static_cast<float>(left - padding), static_cast<float>(top - padding),
               static_cast<float>(right + padding), static_cast<float>(top + kGlyphHeight * scale + padding),
               kBackingColor, &vertices);
    AppendPixelText(text, left, top, scale, kTextColor, &vertices);
    // A clip left set by the scene could cut the readout off.
    device.SetClip(nullptr);
    device.DrawTriangles(vertices.data(), static_cast<int>(vertices.size()), nullptr);
}

}  // namespace kanvo
