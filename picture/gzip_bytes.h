// gzip compression of bytes in memory (the .gz format, one member), through zlib.
#pragma once

#include <string>
#include <string_view>

namespace kanvo {

// `data` as a gzip stream at zlib's default level (6: its best takes four times
// as long for a tenth less on SVG text); the same bytes give the
// same stream (no name, no time stamp in the header).  Raises ResultError when
// zlib fails (out of memory).
std::string GzipBytes(std::string_view data);

}  // namespace kanvo
