// An ARGB surface decoded from PNG data in a file or any input stream.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include "imaging/ArgbSurface.h"

struct png_struct_def;

namespace Rondure {

// Every accepted image becomes 8-bit blue, green, red, alpha: palette, grey
// and RGB images get opaque alpha (or their tRNS transparency) and 16-bit
// channels keep their high byte. Failures throw:
//   "cannot open PNG file \"<path>\""   the file cannot be opened
//   "PNG library error"                 libpng cannot start
//   "cannot open read from PNG stream"  unreadable, damaged or truncated data
//   "invalid PNG stream"                no image data
//   "PNG image too large"               width or height above maximumSize
class PngSurface : public ArgbSurface {
public:
    // Larger images are refused before anything is decoded.
    static constexpr int maximumSize = 4096;

    // Decodes from the stream's current position.
    explicit PngSurface(std::istream &stream);
    explicit PngSurface(const std::string &path);
    ~PngSurface() override;

protected:
    void load(std::istream &stream);
    // libpng's read function; the io pointer is the stream.
    static void readFromStream(png_struct_def *png, unsigned char *buffer, std::size_t length);
};

}  // namespace Rondure
