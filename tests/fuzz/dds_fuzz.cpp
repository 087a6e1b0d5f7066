// Fuzz target: the DDS reader.
#include "tests/fuzz/reader_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kanvo::fuzz::RunReader(kanvo::DecodeDds, data, size);
    return 0;
}
