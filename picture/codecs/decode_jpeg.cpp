// JPEG through libjpeg-turbo.  The picture is decoded at the smallest DCT scale
// (M/8) that still leaves at least 256 pixels in each direction, straight into
// the box filter a few rows at a time, so a large photograph is never held at
// full size.  libjpeg's fatal errors jump back here (its default handler would
// end the process), and a warning of corrupt data (a truncated file, a bad
// Huffman code, a premature marker) fails the load too: a damaged photograph is
// refused rather than shown with grey or smeared blocks.  The EXIF orientation of
// the APP1 block is recorded for the loader to apply.  The work of the entropy
// decoding is counted as it goes (every scan's blocks, every coded byte) and
// held to kMaxJpegWork; the cancel flag is read at the same points, every row
// of blocks and every 64 KiB of input.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "core/result.h"
#include "picture/decode_kinds.h"
#include "picture/exif.h"
#include "picture/picture_loader.h"

namespace kanvo {

namespace {

constexpr std::size_t kSourceBuffer = 64 * 1024;
// A JPEG needs one pass of its coefficients per scan; a handful suffice for any
// real encoder, thousands only for a file built to stall us.
constexpr int kMaxScans = 1000;
const std::string kJpegMemoryMessage =
    "needs more than " + std::to_string(kMaxDecodedBytes >> 20) + " MiB of memory to decode";

struct JpegState {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    PictureFile* file;
    const CancelFlag* cancel;
    std::int64_t workBudget;    // kMaxJpegWork, or less in tests
    std::int64_t blockWork;     // the blocks of the scans seen so far, weighted
    int countedScan;            // the last scan whose blocks are in blockWork
    std::int64_t delivered;     // bytes handed to libjpeg
    std::int64_t entropyStart;  // bytes consumed when the first scan started, or -1
    bool created;
    bool readFailed;
    bool aborted;
    const char* ownMessage;  // a reason of ours, when set
    int orientation;         // of the first APP1 block that gives one, else 0
    char message[JMSG_LENGTH_MAX];
    JOCTET buffer[kSourceBuffer];
    std::uint8_t marker[65536];  // the APP1 block being read
};

JpegState& StateOf(j_common_ptr info) { return *static_cast<JpegState*>(info->client_data); }

void ErrorExit(j_common_ptr info)
{
    JpegState& state = StateOf(info);
    if (state.ownMessage == nullptr && info->err->msg_code == JERR_NO_BACKING_STORE) {
        // Raised when the memory cap is reached (a huge progressive picture
        // needs all its coefficients at once).
        state.ownMessage = kJpegMemoryMessage.c_str();
    }
    if (state.ownMessage == nullptr) {
        (*info->err->format_message)(info, state.message);
    }
    std::longjmp(state.jump, 1);
}

bool IsHarmlessWarning(int code)
{
    // Unknown JFIF revision, unknown Adobe transform code, a bad ICC profile:
    // the pixels themselves are intact.
    return code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC;
}

void EmitMessage(j_common_ptr info, int level)
{
    if (level >= 0) {
        return;  // trace messages
    }
    if (IsHarmlessWarning(info->err->msg_code)) {
        ++info->err->num_warnings;
        return;
    }
    ErrorExit(info);
}

void Abort(j_common_ptr info)
{
    JpegState& state = StateOf(info);
    state.aborted = true;
    state.ownMessage = "loading was stopped";
    ErrorExit(info);
}

// Counts the work of the scan libjpeg is in (once per scan: all the blocks of
// its components) and of the entropy-coded bytes consumed since the first
// scan, and refuses the file past its budget: before a scan that would pass it
// is decoded, or within one buffer of input or one row of blocks.
void CheckWork(j_decompress_ptr info)
{
    JpegState& state = StateOf(reinterpret_cast<j_common_ptr>(info));
    if (Cancelled(state.cancel)) {
        Abort(reinterpret_cast<j_common_ptr>(info));
    }
    if (info->global_state < 202 /* DSTATE_READY: the first scan's header read */) {
        return;
    }
    const bool arithmetic = info->arith_code != 0;
    const std::int64_t consumed = state.delivered - static_cast<std::int64_t>(info->src->bytes_in_buffer);
    if (info->input_scan_number != state.countedScan && info->comps_in_scan > 0) {
        state.countedScan = info->input_scan_number;
        if (state.entropyStart < 0) {
            state.entropyStart = consumed;
        }
        std::int64_t blocks = 0;
        for (int c = 0; c < info->comps_in_scan && c < MAX_COMPS_IN_SCAN; ++c) {
            const jpeg_component_info* component = info->cur_comp_info[c];
            if (component != nullptr) {
                blocks += std::int64_t{component->width_in_blocks} * component->height_in_blocks;
            }
        }
        state.blockWork += blocks * kJpegBlockWork;
    }
    if (info->input_scan_number > kMaxScans) {
        state.ownMessage = "JPEG with too many scans";
        ErrorExit(reinterpret_cast<j_common_ptr>(info));
    }
    const std::int64_t bytes = state.entropyStart < 0 ? 0 : consumed - state.entropyStart;
    const std::int64_t byteWork = arithmetic ? kJpegArithmeticByteWork
        : info->progressive_mode != 0        ? kJpegProgressiveByteWork
                                             : kJpegHuffmanByteWork;
    const std::int64_t work = state.blockWork + bytes * byteWork;
    if (work > state.workBudget) {
        state.ownMessage = arithmetic ? "more decoding work than its size allows (arithmetic-coded scans)"
                                      : "more decoding work than its size allows (scans or coded data)";
        ErrorExit(reinterpret_cast<j_common_ptr>(info));
    }
}

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info)
{
    JpegState& state = StateOf(reinterpret_cast<j_common_ptr>(info));
    CheckWork(info);
    const std::ptrdiff_t got = state.file->ReadSome(state.buffer, kSourceBuffer);
    if (got < 0) {
        state.readFailed = true;
        state.ownMessage = "read error";
        ERREXIT(info, JERR_FILE_READ);
    }
    state.delivered += got;
    if (got == 0) {
        // The file ends before the picture does: libjpeg's usual answer is a
        // warning and a made-up end marker; our warning handler fails the load.
        WARNMS(info, JWRN_JPEG_EOF);
        state.buffer[0] = 0xFF;
        state.buffer[1] = JPEG_EOI;
        info->src->next_input_byte = state.buffer;
        info->src->bytes_in_buffer = 2;
        return TRUE;
    }
    info->src->next_input_byte = state.buffer;
    info->src->bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0) {
        return;
    }
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        (void)FillInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void TermSource(j_decompress_ptr) {}

int NextByte(j_decompress_ptr info)
{
    jpeg_source_mgr* source = info->src;
    if (source->bytes_in_buffer == 0) {
        (void)FillInputBuffer(info);  // fails by jumping out, never by returning
    }
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// APP1 blocks are read one at a time into one buffer, and only the first EXIF
// orientation is kept: libjpeg's saving of markers would keep every block, as
// much memory as a file of thousands of them holds.
boolean ReadApp1(j_decompress_ptr info)
{
    JpegState& state = StateOf(reinterpret_cast<j_common_ptr>(info));
    const int high = NextByte(info);
    const int length = (high << 8 | NextByte(info)) - 2;
    if (length < 0) {
        state.ownMessage = "JPEG APP1 marker of invalid length";
        ErrorExit(reinterpret_cast<j_common_ptr>(info));
    }
    for (int k = 0; k < length; ++k) {
        state.marker[k] = static_cast<std::uint8_t>(NextByte(info));
    }
    if (state.orientation == 0 && length > 0) {
        state.orientation = ExifOrientation(state.marker, static_cast<std::size_t>(length));
    }
    return TRUE;
}

// libjpeg calls this before each row of blocks it reads while it takes in the
// scans of a multi-scan file, and with each call for rows of output.
void Progress(j_common_ptr info) { CheckWork(reinterpret_cast<j_decompress_ptr>(info)); }

// The smallest M of M/8 whose scaled size is still at least 256 both ways.
unsigned ChooseScale(JDIMENSION width, JDIMENSION height)
{
    for (unsigned m = 1; m < 8; ++m) {
        const std::uint64_t w = (std::uint64_t{width} * m + 7) / 8;
        const std::uint64_t h = (std::uint64_t{height} * m + 7) / 8;
        if (w >= 256 && h >= 256) {
            return m;
        }
    }
    return 8;
}

// Everything that libjpeg may jump out of lives in this function, which holds no
// object with a destructor; returns false after a libjpeg error.
bool Decode(JpegState& state, PictureTarget& target, std::vector<std::uint8_t>& rows)
{
    if (setjmp(state.jump) != 0) {
        return false;
    }
    jpeg_decompress_struct& info = state.info;
    jpeg_create_decompress(&info);
    state.created = true;
    info.client_data = &state;
    info.src = &state.source;
    info.progress = &state.progress;
    info.mem->max_memory_to_use = static_cast<long>(kMaxDecodedBytes);
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, ReadApp1);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        state.ownMessage = "JPEG file without a picture";
        return false;
    }
    target.SetFileSize(info.image_width, info.image_height);
    // The coded data is read at the file's own size, however small the output.
    target.AllowReading(DecodedBytes(info.image_width, info.image_height, 4));
    if (state.orientation != 0) {
        target.orientation = state.orientation;
    }

    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    info.scale_num = ChooseScale(info.image_width, info.image_height);
    info.scale_denom = 8;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&info);
    target.StartRows(info.output_width, info.output_height);

    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t{info.output_width} * 4;
    const int batch = info.rec_outbuf_height > 0 && info.rec_outbuf_height <= 4 ? info.rec_outbuf_height : 1;
    rows.resize(stride * static_cast<std::size_t>(batch));
    JSAMPROW pointers[4];
    for (int k = 0; k < batch; ++k) {
        pointers[k] = rows.data() + stride * static_cast<std::size_t>(k);
    }
    BoxFilter& filter = target.Filter();
    while (info.output_scanline < info.output_height) {
        const int first = static_cast<int>(info.output_scanline);
        const int got = static_cast<int>(jpeg_read_scanlines(&info, pointers, static_cast<JDIMENSION>(batch)));
        for (int k = 0; k < got; ++k) {
            std::uint8_t* row = pointers[k];
            if (cmyk) {
                // CMYK as Adobe writes it (inverted) or plain, to BGRA in place.
                const bool inverted = info.saw_Adobe_marker;
                for (std::size_t x = 0; x < info.output_width; ++x) {
                    std::uint8_t* p = row + x * 4;
                    const unsigned c = inverted ? p[0] : 255u - p[0];
                    const unsigned m = inverted ? p[1] : 255u - p[1];
                    const unsigned y = inverted ? p[2] : 255u - p[2];
                    const unsigned k8 = inverted ? p[3] : 255u - p[3];
                    p[0] = static_cast<std::uint8_t>((y * k8 + 127) / 255);
                    p[1] = static_cast<std::uint8_t>((m * k8 + 127) / 255);
                    p[2] = static_cast<std::uint8_t>((c * k8 + 127) / 255);
                    p[3] = 255;
                }
            }
            filter.AddRow(first + k, row);
        }
        if (got == 0) {
            state.ownMessage = "JPEG decoder delivered no rows";
            return false;
        }
    }
    return true;
}

}  // namespace

void DecodeJpeg(PictureFile& file, PictureTarget& target) { DecodeJpeg(file, target, kMaxJpegWork); }

void DecodeJpeg(PictureFile& file, PictureTarget& target, std::int64_t workBudget)
{
    // About 140 KiB of state: on the heap, since loads may run on small stacks.
    auto state = std::make_unique<JpegState>();
    std::memset(state.get(), 0, sizeof(JpegState));
    state->file = &file;
    state->cancel = target.Cancel();
    state->workBudget = workBudget;
    state->entropyStart = -1;
    state->info.err = jpeg_std_error(&state->errors);
    state->errors.error_exit = ErrorExit;
    state->errors.emit_message = EmitMessage;
    state->source.init_source = InitSource;
    state->source.fill_input_buffer = FillInputBuffer;
    state->source.skip_input_data = SkipInputData;
    state->source.resync_to_restart = jpeg_resync_to_restart;
    state->source.term_source = TermSource;
    state->progress.progress_monitor = Progress;
    // The error manager reaches the state through client_data, which
    // jpeg_create_decompress clears; ErrorExit before it cannot happen.
    state->info.client_data = state.get();

    std::vector<std::uint8_t> rows;
    struct Destroy {
        JpegState* state;
        ~Destroy()
        {
            if (state->created) {
                jpeg_destroy_decompress(&state->info);
            }
        }
    } destroy{state.get()};
    if (!Decode(*state, target, rows)) {
        if (state->readFailed) {
            file.ThrowLastError();
        }
        if (state->aborted) {
            throw ResultError(kAborted, state->ownMessage);
        }
        const char* reason = state->ownMessage != nullptr ? state->ownMessage : state->message;
        ThrowCorrupt(std::string("JPEG: ") + reason);
    }
}

}  // namespace kanvo
