/*
 * Finds the orientation by checking the Exif prefix, taking the byte order from the TIFF header
 * and walking the entries of the first directory until the tag turns up. Offsets count from the
 * TIFF header, not from the start of the block.
 */
#include "picture/exif.h"

#include <cstring>

#include "picture/byte_order.h"

namespace kanvo {

int ExifOrientation(const std::uint8_t* data, std::size_t size) noexcept
{
    if (data == nullptr || size < 6 + 8 || std::memcmp(data, "Exif\0\0", 6) != 0) {
        return 0;
    }
    const std::uint8_t* tiff = data + 6;
    const std::size_t length = size - 6;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        little = true;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        little = false;
    } else {
        return 0;
    }
    const auto u16 = [&](std::size_t at) {
        return little ? LoadLe16(tiff + at) : LoadBe16(tiff + at);
    };
    const auto u32 = [&](std::size_t at) {
        return little ? LoadLe32(tiff + at) : LoadBe32(tiff + at);
    };
    if (u16(2) != 42) {
        return 0;
    }
    const std::uint64_t ifd = u32(4);
    // The directory cannot start inside the 8-byte header. The 64-bit sum keeps a huge offset from
    // wrapping past the length test.
    if (ifd < 8 || ifd + 2 > length) {
        return 0;
    }
    const std::uint64_t count = u16(static_cast<std::size_t>(ifd));
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t entry = ifd + 2 + k * 12;
        if (entry + 12 > length) {
            return 0;
        }
        const std::size_t at = static_cast<std::size_t>(entry);
        if (u16(at) != 0x0112) {
            continue;
        }
        const std::uint32_t type = u16(at + 2);
        const std::uint32_t values = u32(at + 4);
        std::uint32_t value;
        // A SHORT fills the first two bytes of the value field in either byte order: big-endian 6
        // is 00 06 00 00, which a 32-bit read would turn into 393216.
        if (type == 3 && values >= 1) {
            value = u16(at + 8);  // SHORT, stored in the entry itself
        } else if (type == 4 && values == 1) {
            value = u32(at + 8);
        } else {
            return 0;
        }
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
    }
    return 0;
}

}  // namespace kanvo
