// The PNG writer on one frame: libpng's simplified writer compressing once (as
// WritePngFile and EncodePng do) against the former two passes (a full
// compression to learn the size, then the real one).  Prints the median time of
// each, the file's size and whether the bytes agree.
//   bench/png_write FRAME.png [ROUNDS]
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture/png_image.h"

namespace {

// Compares two ways of encoding the same decoded frame. main reads the PNG once, then
// MedianSeconds times EncodePng and after it TwoPass, each lambda keeping the bytes of its last
// round. TwoPass packs the texels into three-byte pixels and compresses them twice, first for the
// size and then for the data. The kept bytes decide the exit status: 0 when equal, 1 when they
// differ or a standard exception is caught.
std::vector<std::uint8_t> TwoPass(const std::uint32_t* texels, int width, int height)
{
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (std::size_t i = 0; i < rows.size() / 3; ++i) {
        // Lowest byte first, the order PNG_FORMAT_BGR names: 0xFF102030 is stored as 0x30, 0x20,
        // 0x10, and the top byte is dropped.
        rows[3 * i] = static_cast<std::uint8_t>(texels[i]);
        rows[3 * i + 1] = static_cast<std::uint8_t>(texels[i] >> 8);
        rows[3 * i + 2] = static_cast<std::uint8_t>(texels[i] >> 16);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGR;
    png_alloc_size_t size = 0;
    // A libpng macro that takes the addresses of image and size itself. It runs the whole
    // compression without an output buffer, only to count the bytes.
    png_image_write_get_memory_size(image, size, 0, rows.data(), width * 3, nullptr);
    std::vector<std::uint8_t> bytes(size);
    png_image_write_to_memory(&image, bytes.data(), &size, 0, rows.data(), width * 3, nullptr);
    bytes.resize(size);
    return bytes;
}

template <typename F> double MedianSeconds(int rounds, F&& f)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With an even count this is the upper middle value: 4 rounds give index 2, the third
    // smallest. rounds must be at least 1, which main ensures.
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: png_write FRAME.png [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    try {
        std::ifstream in(argv[1], std::ios::binary);
        const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        const kanvo::ArgbImage frame = kanvo::DecodePngMemory(file.data(), file.size(), argv[1]);
        std::vector<std::uint8_t> once;
        std::vector<std::uint8_t> twice;
        const double one = MedianSeconds(rounds, [&] {
            once = kanvo::EncodePng(frame.texels.data(), frame.width, frame.height, frame.width, false);
        });
        const double two =
            MedianSeconds(rounds, [&] { twice = TwoPass(frame.texels.data(), frame.width, frame.height); });
        // The ratio is one pass over two, so 0.2 s against 0.4 s prints 0.50x and a smaller figure
        // favours the single pass.
        std::printf("PNG of a %d x %d frame (libpng's defaults: zlib level 6, adaptive filters): %.0f KiB; "
                    "one pass %.3f s, two passes %.3f s (%.2fx); bytes %s\n",
                    frame.width, frame.height, static_cast<double>(once.size()) / 1024.0, one, two, one / two,
                    once == twice ? "identical" : "DIFFERENT");
        return once == twice ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "png_write: %s\n", e.what());
        return 1;
    }
}
