// The working memory of one worker's preparations.  A worker prepares its
// artwork's stages one after the other, handing each the same scratch, so that
// they share its blocks instead of each allocating (and faulting in) fresh pages,
// and each subdivision carries on from the one before.  One thread uses a scratch
// at a time: two artworks preparing at once have one each.
#pragma once

#include "engine/color_subdivision.h"
#include "engine/scratch_block.h"

namespace kanvo {

struct PreparationScratch {
    ColorSubdivider subdivider;
    ScratchBlock stageWork;   // a stage's own working arrays
    ScratchBlock stageTable;  // a stage's table of positions
};

}  // namespace kanvo
