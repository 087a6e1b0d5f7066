/*
 * Looks up a file linked into the program by its number and returns a view of its bytes, without
 * copying.
 */
#include "scene/module_resource.h"

extern const unsigned char kanvo_resource_bar_png[];
extern const std::size_t kanvo_resource_bar_png_size;

namespace kanvo {

std::span<const std::uint8_t> ModuleResource(int id) noexcept
{
    if (id == kBarImageResource) {
        return {reinterpret_cast<const std::uint8_t*>(kanvo_resource_bar_png), kanvo_resource_bar_png_size};
    }
    return {};
}

}  // namespace kanvo
