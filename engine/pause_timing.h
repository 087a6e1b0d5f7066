// What the pause stage reads at every step: the drawing speed and the pause length
// as their owner holds them now.  The owner (the scene, with its settings record;
// a tool, with its options) keeps both fields alive as long as the artwork, and
// may change them at any time on the main thread: a change takes effect at the
// next step.
#pragma once

#include <cstdint>

namespace kanvo {

struct PauseTiming {
    const std::int32_t* speed;     // steps a frame
    const std::int32_t* duration;  // seconds
};

}  // namespace kanvo
