// The body of a fuzz target for one of our own picture readers: the bytes go to
// the reader directly (no kind detection in front of it), the rows it delivers
// go through the box filter, and a refusal is the ResultError every reader
// throws for bad input.  Anything else (a crash, a sanitizer report, a time-out,
// too much memory) is a finding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/result.h"
#include "picture/decode_kinds.h"
#include "picture/picture_file.h"
#include "picture/picture_target.h"

namespace kanvo::fuzz {

inline void RunReader(void (*decode)(PictureFile&, PictureTarget&), const std::uint8_t* data, std::size_t size)
{
    try {
        PictureFile file(data, size);
        PictureTarget target;
        decode(file, target);
        if (target.Started()) {
            static std::uint8_t out[BoxFilter::kSize * BoxFilter::kSize * 4];
            target.Filter().Finish(out);
        }
    } catch (const ResultError&) {
    }
}

}  // namespace kanvo::fuzz
