// PNG decoding with libpng into the shared ARGB layout.
#include "imaging/PngSurface.h"

#include "base/Failure.h"

#include <csetjmp>
#include <cstring>
#include <string.h>
#include <fstream>
#include <png.h>
#include <vector>

namespace Rondure {

namespace {

// Frees the libpng structures on every way out of load.
struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Runs on the throws in load too, when info or even png may still be null; libpng accepts
    // both.
    ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// libpng's own handlers print to standard error; a failure is told once, by
// the message thrown below, and warnings are not worth a word.
[[noreturn]] void failQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void warnQuietly(png_structp, png_const_charp) {}

// The outcome travels back as a value, and load turns each failure into its message.
enum class Decode { ok, failed, tooLarge, badLayout };

// The decoded image as libpng leaves it: 8 bits per channel, blue before red.
struct Decoded {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
    std::vector<unsigned char> pixels;
    // Each entry points into pixels, so pixels must not be resized after these are set, and a
    // copied Decoded would still point into the original.
    std::vector<png_bytep> rows;
};

// Everything that libpng may longjmp out of lives here, in a frame that holds
// only trivially destructible locals; the buffers belong to the caller.
Decode decode(png_structp png, png_infop info, Decoded &out) {
    // A libpng error lands here a second time with a nonzero value, whichever call below raised
    // it.
    if (setjmp(png_jmpbuf(png)))
        return Decode::failed;
    png_set_sig_bytes(png, 0);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    // Checked before the buffers are sized, which caps pixels at 4096 * 4096 * 4 bytes, or 64 MiB.
    if (out.width > static_cast<png_uint_32>(PngSurface::maximumSize) ||
        out.height > static_cast<png_uint_32>(PngSurface::maximumSize))
        return Decode::tooLarge;
    // Expands palettes to RGB, grey below 8 bits to 8, and tRNS to an alpha channel, so that 1 to
    // 4 channels remain for load to handle.
    png_set_expand(png);
    png_set_bgr(png);
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    // Must follow the transformations and precede the queries below: only then do channels and row
    // bytes describe the converted rows, such as 3 channels for a palette image without tRNS.
    png_read_update_info(png, info);
    out.channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Rows must be tightly packed, since load steps through them by channel count alone.
    if (png_get_bit_depth(png, info) != 8 || out.channels < 1 || out.channels > 4 ||
        rowBytes != out.width * static_cast<size_t>(out.channels))
        return Decode::badLayout;
    out.pixels.resize(rowBytes * out.height);
    out.rows.resize(out.height);
    for (png_uint_32 y = 0; y < out.height; ++y)
        out.rows[y] = out.pixels.data() + y * rowBytes;
    // Runs all passes of an interlaced image itself, so the pass count returned above is not
    // needed.
    png_read_image(png, out.rows.data());
    // libpng itself fails a stream without image data before this point.
    png_read_end(png, info);
    return Decode::ok;
}

}  // namespace

PngSurface::PngSurface(std::istream &stream) : ArgbSurface(0, 0) {
    load(stream);
}

PngSurface::PngSurface(const std::string &path) : ArgbSurface(0, 0) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.good()) {
        throwMessage("cannot open PNG file \"" + path + "\"");
    }
    load(file);
}

PngSurface::~PngSurface() = default;

void PngSurface::load(std::istream &stream) {
    ReadStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, warnQuietly);
    if (!structs.png)
        throw "PNG library error";
    if (!stream.good())
        throw "cannot open read from PNG stream";
    structs.info = png_create_info_struct(structs.png);
    if (!structs.info)
        throw "cannot open read from PNG stream";
    png_set_read_fn(structs.png, &stream, readFromStream);

    Decoded image;
    switch (decode(structs.png, structs.info, image)) {
    case Decode::ok:
        break;
    case Decode::failed:
        throw "cannot open read from PNG stream";
    case Decode::tooLarge:
        throw "PNG image too large";
    case Decode::badLayout:
        throw "invalid PNG stream";
    }

    freeData();
    calculateSize(static_cast<int>(image.width), static_cast<int>(image.height), 32);
    allocateData();
    for (int y = 0; y < height; ++y) {
        const unsigned char *in = image.rows[y];
        unsigned char *out = data + static_cast<long>(y) * bytesPerLine;
        switch (image.channels) {
        case 4:
            std::memcpy(out, in, static_cast<size_t>(width) * 4);
            break;
        case 3:
            for (int x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
            break;
        case 2:
            for (int x = 0; x < width; ++x, in += 2, out += 4) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = in[1];
            }
            break;
        case 1:
            for (int x = 0; x < width; ++x, ++in, out += 4) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = 255;
            }
            break;
        }
    }
}

// png_error does not return: it jumps to the setjmp in decode, past this frame, so no local here
// may need a destructor. A short read counts as an error, which is how truncated files are caught.
void PngSurface::readFromStream(png_struct_def *png, unsigned char *buffer, std::size_t length) {
    std::istream *stream = static_cast<std::istream *>(png_get_io_ptr(png));
    if (!stream || !stream->good())
        png_error(png, "Cannot read from stream");
    stream->read(reinterpret_cast<char *>(buffer), static_cast<std::streamsize>(length));
    // libpng would otherwise go on with whatever the buffer held before.
    if (static_cast<std::size_t>(stream->gcount()) != length)
        png_error(png, "Cannot read from stream");
}

}  // namespace Rondure
