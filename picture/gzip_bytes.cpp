#include "picture/gzip_bytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "core/result.h"

namespace kanvo {

std::string GzipBytes(std::string_view data)
{
    z_stream stream{};
    // 15 window bits plus 16: a gzip header and trailer around the deflate data.
    constexpr int kGzipWindowBits = 15 + 16;
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw ResultError(kOutOfMemory, "cannot start gzip compression");
    }
    std::string out;
    std::size_t done = 0;  // input handed to zlib so far
    int status = Z_OK;
    do {
        // zlib counts in 32 bits: the input is handed over in pieces.
        if (stream.avail_in == 0 && done < data.size()) {
            const std::size_t piece = std::min<std::size_t>(data.size() - done, std::size_t{1} << 30);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + done));
            stream.avail_in = static_cast<uInt>(piece);
            done += piece;
        }
        const std::size_t used = out.size();
        constexpr std::size_t kChunk = std::size_t{1} << 16;
        out.resize(used + kChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = static_cast<uInt>(kChunk);
        status = deflate(&stream, done == data.size() ? Z_FINISH : Z_NO_FLUSH);
        out.resize(used + (kChunk - stream.avail_out));
    } while (status == Z_OK || status == Z_BUF_ERROR);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw ResultError(kFail, "gzip compression failed");
    }
    return out;
}

}  // namespace kanvo
