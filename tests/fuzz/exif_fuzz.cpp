// Fuzz target: the EXIF orientation parser, given an APP1 payload as it is and
// once more behind the "Exif\0\0" prefix, so that the parser's body is reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "picture/exif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int orientation = kanvo::ExifOrientation(data, size);
    if (orientation < 0 || orientation > 8) {
        std::abort();
    }
    // The prefixed copy is exactly as long as the payload, so reads past it are
    // seen by AddressSanitizer.
    std::vector<std::uint8_t> prefixed(size + 6);
    std::memcpy(prefixed.data(), "Exif\0\0", 6);
    if (size > 0) {
        std::memcpy(prefixed.data() + 6, data, size);
    }
    orientation = kanvo::ExifOrientation(prefixed.data(), prefixed.size());
    if (orientation < 0 || orientation > 8) {
        std::abort();
    }
    return 0;
}
