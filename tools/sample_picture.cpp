/*
 * Fills an image row by row, asking the landscape function for the colour at each texel's centre.
 */
#include "tools/sample_picture.h"

#include <cstddef>

#include "scene/sample_pictures.h"

namespace kanvo {

ArgbImage DrawSamplePicture(int width, int height, int variant)
{
    ArgbImage image;
    image.width = width;
    image.height = height;
    image.texels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            // Centres as fractions of the side: a width of 4 gives 0.125, 0.375, 0.625 and 0.875,
            // so the edges 0 and 1 are not sampled.
            const double x = (px + 0.5) / width;
            const double y = (py + 0.5) / height;
            image
                .texels[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)] =
                SampleLandscapeTexel(x, y, width, height, variant);
        }
    }
    return image;
}

}  // namespace kanvo
