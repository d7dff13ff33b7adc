// Writes solid-colour PNG files with libpng for the icon tests.
#include "PngFixture.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace RondureTest {

namespace {

// Rows of `width` pixels whose colour depends on the column alone.
template <typename Colour>
void writeColumns(const std::string &path, int width, int height, Colour colourAt) {
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns nonzero.
    // That is why the struct and the file are released here before the throw.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        throw std::runtime_error("libpng failed writing " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(size_t(width) * 4);
    for (int x = 0; x < width; ++x) {
        // PNG wants the bytes in the order R, G, B, A: 0x80ff4020 becomes ff 40 20 80. One row
        // serves the whole image, as the colour doesn't depend on y.
        const uint32_t argb = colourAt(x);
        row[x * 4 + 0] = (argb >> 16) & 0xff;
        row[x * 4 + 1] = (argb >> 8) & 0xff;
        row[x * 4 + 2] = argb & 0xff;
        row[x * 4 + 3] = argb >> 24;
    }
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(file);
}

}  // namespace

void writePng(const std::string &path, int width, int height, uint32_t argb) {
    writeColumns(path, width, height, [argb](int) { return argb; });
}

void writeSplitPng(const std::string &path, int size, uint32_t left, uint32_t right) {
    // The division rounds down, so an odd size gives the right half the extra column: size 5 has
    // columns 0 and 1 left, 2 to 4 right.
    writeColumns(path, size, size, [=](int x) { return x < size / 2 ? left : right; });
}

uint32_t firstPixel(const unsigned char *data) {
    // Reads the bytes as B, G, R, A: 20 40 ff 80 gives 0x80ff4020. The casts come before the
    // shifts, so that an alpha of 0x80 or more doesn't reach the sign bit of an int.
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
           uint32_t(data[3]) << 24;
}

}  // namespace RondureTest
