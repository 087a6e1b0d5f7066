/*
 * Gives each thread its own generator, made on first use.
 */
#include "core/random.h"

namespace kanvo {

Random& ThreadRandom() noexcept
{
    thread_local Random random(1);
    return random;
}

}  // namespace kanvo
