// kanvo-bar-image: writes the progress bar's image as a PNG file (the copy kept in
// resources/ and built into the saver is made with it).
//   kanvo-bar-image OUT.png
#include <cstdio>
#include <exception>

#include "core/printable_text.h"
#include "tools/bar_image.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: kanvo-bar-image OUT.png\n", stderr);
        return 2;
    }
    try {
        const kanvo::ArgbImage image = kanvo::DrawBarImage();
        kanvo::WritePngFile(argv[1], image.texels.data(), image.width, image.height, image.width, true);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kanvo-bar-image: %s\n", kanvo::PrintableText(error.what()).c_str());
        return 1;
    }
    return 0;
}
