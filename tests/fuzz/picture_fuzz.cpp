// Fuzz target: the whole picture loader from memory, every kind (recognised by
// content as for a file), through the same reader and decoders as a file on
// disk.  A refusal must be one ResultError whose message is one line naming the
// file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/result.h"
#include "picture/picture_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const kanvo::LoadedPicture picture = kanvo::LoadPictureFromMemory(data, size, "fuzz.picture");
        if (picture.width < 1 || picture.height < 1 || picture.level.bytes.size() != 256 * 256 * 4) {
            std::abort();
        }
    } catch (const kanvo::ResultError& error) {
        const char* message = error.what();
        if (std::strncmp(message, "picture \"fuzz.picture\": ", 24) != 0 || std::strchr(message, '\n') != nullptr) {
            std::abort();
        }
    }
    return 0;
}
