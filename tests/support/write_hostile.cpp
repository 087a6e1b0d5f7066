// Writes one hostile picture file for the shell tests that need a picture slow to
// load, which a shell cannot make by itself.
//   kanvo-write-hostile KIND OUT
// Kinds: arith-repeated-scans (a sequential arithmetic-coded JPEG repeating one
// scan 996 times: refused by the loader after a second or so of work).
#include <cstdio>
#include <cstring>

#include "tests/support/hostile_pictures.h"

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "arith-repeated-scans") != 0) {
        std::fprintf(stderr, "usage: kanvo-write-hostile arith-repeated-scans OUT\n");
        return 2;
    }
    kanvo::fixtures::Write(argv[2], kanvo::hostile::JpegRepeatedScan(16384, 4960, 996));
    return 0;
}
