// kanvo-sample-picture: writes the project's own sample landscape as a PNG file.
//   kanvo-sample-picture [--size WxH] [--variant N] OUT.png
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/printable_text.h"
#include "tools/sample_picture.h"

// Returns 2 for a bad command line, before anything is drawn, and 1 when drawing or writing raises
// an exception.
int main(int argc, char** argv)
{
    int width = 1200;
    int height = 800;
    int variant = 0;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            // Both numbers must be read, and the limits are tested before the picture is
            // allocated: at the largest size it has 16384 * 16384 = 268,435,456 texels.
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 16384 ||
                height > 16384) {
                std::fprintf(stderr, "kanvo-sample-picture: --size needs WxH (1 to 16384 each)\n");
                return 2;
            }
        } else if (arg == "--variant" && i + 1 < argc) {
            // Text that doesn't start with a number gives 0, which is also the default variant.
            variant = std::atoi(argv[++i]);
        } else if (out.empty() && !arg.empty() && arg[0] != '-') {
            out = arg;
        } else {
            // Reached by an unknown option, a second file name, an empty argument, or an option
            // standing last without its value, since the tests above need i + 1 < argc.
            std::fputs("usage: kanvo-sample-picture [--size WxH] [--variant N] OUT.png\n", stderr);
            return 2;
        }
    }
    if (out.empty()) {
        std::fputs("usage: kanvo-sample-picture [--size WxH] [--variant N] OUT.png\n", stderr);
        return 2;
    }
    try {
        const kanvo::ArgbImage image = kanvo::DrawSamplePicture(width, height, variant);
        kanvo::WritePngFile(out, image.texels.data(), width, height, width, false);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kanvo-sample-picture: %s\n", kanvo::PrintableText(error.what()).c_str());
        return 1;
    }
    return 0;
}
