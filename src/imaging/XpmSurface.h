// An ARGB surface decoded from an XPM file, without any connection to an X server.
#pragma once

#include <cstddef>
#include <string>

#include "imaging/ArgbSurface.h"

namespace Rondure {

// Colours come out as an X server would show them on a true-colour screen:
// "None" is transparent, "#rgb" to "#rrrrggggbbbb" keep their high bits,
// "rgb:r/g/b" is scaled, and names ("red", "gray50", "light gray") are
// looked up, ignoring case and spaces, in the X colour database (rgb.txt).
// Of an entry's keys the colour one ("c") counts first, then "g", "g4", "m".
// Failures throw a message that names the file ("XPM data" for text in
// memory):
//   "cannot open XPM file \"<path>\""       missing, unreadable, not a file
//   "XPM file \"<path>\" is too large"      above maximumFileSize bytes
//   "invalid XPM data in \"<path>\""        unreadable, damaged or truncated
//   "XPM image \"<path>\" is too large"     width or height above maximumSize
//   "XPM image \"<path>\" is empty"         width or height 0
//   "unknown colour \"<name>\" in \"<path>\""  no key of an entry resolves
//   "cannot hold XPM data"                  text in memory: no memory file
class XpmSurface : public ArgbSurface {
public:
    // Larger images are refused before their pixels are decoded.
    static constexpr int maximumSize = 4096;
    // Enough for the largest image at two characters a pixel.
    static constexpr long maximumFileSize = 64L << 20;

    // `colourDatabase` is an rgb.txt file; "" looks in the usual places.
    explicit XpmSurface(const std::string &path, const std::string &colourDatabase = "");
    // XPM text held in memory (it need not end with a NUL).
    XpmSurface(const char *text, std::size_t length, const std::string &colourDatabase = "");
    ~XpmSurface() override;

    // The X colour database files tried, in order, when none is given.
    static const char *const standardDatabases[];

private:
    void decode(int fd, const std::string &origin, const std::string &colourDatabase);
};

}  // namespace Rondure
