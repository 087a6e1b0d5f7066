/*
 * Scales a picture to 256 x 256 by weighted sums, one axis at a time. The constructor cuts each
 * axis into overlaps of input and output pixels and notes where each input index's overlaps start.
 * A row that comes in is spread across the output columns into line_, and AccumulateRow then adds
 * line_, weighted, to the output rows it touches in sums_. Finish divides those sums by the total
 * weight, so it belongs after the last row. line_ and sums_ are shared by the row calls, which
 * therefore must not run at the same time on one object.
 */
#include "picture/box_filter.h"

#include <algorithm>
#include <cstring>

#include "core/result.h"
#include "picture/picture_limits.h"

namespace kanvo {

BoxFilter::BoxFilter(int width, int height, const CancelFlag* cancel) : width_(width), height_(height), cancel_(cancel)
{
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
        throw ResultError(kInvalidArg, "box filter: picture size out of range");
    }
    columns_ = MakeSpans(width);
    rows_ = MakeSpans(height);
    rowFirst_.assign(static_cast<std::size_t>(height) + 1, 0);
    // Walking backwards lets the lowest span of each input index write last and stay. Each index
    // has at least one span, and the extra entry at `height` closes the range of the last row.
    for (std::size_t s = rows_.size(); s-- > 0;) {
        rowFirst_[static_cast<std::size_t>(rows_[s].in)] = static_cast<std::int32_t>(s);
    }
    rowFirst_[static_cast<std::size_t>(height)] = static_cast<std::int32_t>(rows_.size());
    columnFirst_.assign(static_cast<std::size_t>(width) + 1, 0);
    for (std::size_t s = columns_.size(); s-- > 0;) {
        columnFirst_[static_cast<std::size_t>(columns_[s].in)] = static_cast<std::int32_t>(s);
    }
    columnFirst_[static_cast<std::size_t>(width)] = static_cast<std::int32_t>(columns_.size());
    line_.assign(kSize * 4, 0);
    sums_.assign(static_cast<std::size_t>(kSize) * kSize * 4, 0);
}

// Input pixel k covers [256 k, 256 k + 256), output pixel i covers
// [size i, size i + size), both on the common scale of size * 256 units; the
// spans are the non-empty overlaps in increasing order of both indices.
std::vector<BoxFilter::Span> BoxFilter::MakeSpans(int size)
{
    // For size 3, input pixel 0 gives weight 3 to each of the outputs 0 to 84, and its last unit
    // goes to output 85, which takes its other 2 units from input pixel 1. The weights of one
    // output thus add up to `size`, those of one input to 256.
    std::vector<Span> spans;
    spans.reserve(static_cast<std::size_t>(size) + kSize);
    std::int64_t in = 0;
    std::int64_t out = 0;
    std::int64_t position = 0;
    const std::int64_t end = std::int64_t{size} * kSize;
    while (position < end) {
        const std::int64_t inEnd = (in + 1) * kSize;
        const std::int64_t outEnd = (out + 1) * size;
        const std::int64_t next = std::min(inEnd, outEnd);
        spans.push_back({static_cast<std::int32_t>(in), static_cast<std::int32_t>(out),
                         static_cast<std::uint32_t>(next - position)});
        position = next;
        // When both pixels end at the same unit, both indices must advance; moving just one would
        // yield a span of weight 0.
        if (next == inEnd) {
            ++in;
        }
        if (next == outEnd) {
            ++out;
        }
    }
    return spans;
}

void BoxFilter::AddRow(int y, const std::uint8_t* bgra) { AddSparseRow(y, 0, 1, width_, bgra); }

void BoxFilter::AddSparseRow(int y, int x0, int step, int count, const std::uint8_t* bgra)
{
    // Computed in 64 bits, because step * (count - 1) could overflow an int before the comparison.
    if (y < 0 || y >= height_ || x0 < 0 || step < 1 || count < 0 ||
        (count > 0 && std::int64_t{x0} + std::int64_t{step} * (count - 1) >= width_)) {
        throw ResultError(kInvalidArg, "box filter: row outside the picture");
    }
    if (Cancelled(cancel_)) {
        throw ResultError(kAborted, "loading was stopped");
    }
    // line_ holds the sums of this call alone; leftovers would be added to sums_ again. Several
    // passes over one row still combine, since each adds its own share there.
    std::fill(line_.begin(), line_.end(), 0u);
    std::uint32_t* line = line_.data();
    if (step == 1) {
        // Spans of consecutive columns are consecutive: one pass over them.
        const Span* span = columns_.data() + columnFirst_[static_cast<std::size_t>(x0)];
        const Span* last = columns_.data() + columnFirst_[static_cast<std::size_t>(x0 + count)];
        for (; span != last; ++span) {
            const std::uint8_t* p = bgra + static_cast<std::size_t>(span->in - x0) * 4;
            std::uint32_t* o = line + static_cast<std::size_t>(span->out) * 4;
            const std::uint32_t w = span->weight;
            o[0] += p[0] * w;
            o[1] += p[1] * w;
            o[2] += p[2] * w;
            o[3] += p[3] * w;
        }
    } else {
        for (int k = 0; k < count; ++k) {
            const int x = x0 + k * step;
            const std::uint8_t* p = bgra + static_cast<std::size_t>(k) * 4;
            const std::int32_t first = columnFirst_[static_cast<std::size_t>(x)];
            const std::int32_t last = columnFirst_[static_cast<std::size_t>(x) + 1];
            for (std::int32_t s = first; s < last; ++s) {
                const Span& span = columns_[static_cast<std::size_t>(s)];
                std::uint32_t* o = line + static_cast<std::size_t>(span.out) * 4;
                o[0] += p[0] * span.weight;
                o[1] += p[1] * span.weight;
                o[2] += p[2] * span.weight;
                o[3] += p[3] * span.weight;
            }
        }
    }
    AccumulateRow(y);
}

void BoxFilter::AccumulateRow(int y)
{
    const std::int32_t first = rowFirst_[static_cast<std::size_t>(y)];
    const std::int32_t last = rowFirst_[static_cast<std::size_t>(y) + 1];
    for (std::int32_t s = first; s < last; ++s) {
        const Span& span = rows_[static_cast<std::size_t>(s)];
        std::uint64_t* row = sums_.data() + static_cast<std::size_t>(span.out) * kSize * 4;
        const std::uint64_t w = span.weight;
        for (int k = 0; k < kSize * 4; ++k) {
            row[k] += line_[static_cast<std::size_t>(k)] * w;
        }
    }
}

void BoxFilter::Finish(std::uint8_t* out) const
{
    // Every output pixel's weights add up to width * height.
    const std::uint64_t total = std::uint64_t(width_) * std::uint64_t(height_);
    const std::uint64_t half = total / 2;
    // (sum + half) / total by a floating-point estimate, corrected to the exact
    // integer quotient (which is at most 255): cheaper than a division each.
    const double inverse = 1.0 / static_cast<double>(total);
    const std::uint64_t* sums = sums_.data();
    const std::size_t count = sums_.size();
    for (std::size_t k = 0; k < count; ++k) {
        // Sums stay below 2^37, so the signed conversions are exact and fast.
        const std::uint64_t n = sums[k] + half;
        // For a 512 x 256 picture, total is 131072. Inputs 10 and 11 under one output pixel sum to
        // 21 * 65536 = 1376256; with half added, n is 1441792 and q is 11, so 10.5 rounds up. The
        // estimate may be off by one either way, which the two tests below repair.
        std::uint64_t q = static_cast<std::uint64_t>(
            static_cast<std::int64_t>(static_cast<double>(static_cast<std::int64_t>(n)) * inverse));
        if (q * total > n) {
            --q;
        } else if ((q + 1) * total <= n) {
            ++q;
        }
        out[k] = static_cast<std::uint8_t>(q);
    }
}

}  // namespace kanvo
