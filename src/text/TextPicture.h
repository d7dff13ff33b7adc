// Short texts drawn once with Xft into pictures in memory, to be blended like icons.
#pragma once

#include "imaging/ArgbSurface.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Rondure {

// One picture per text, each exactly as large as the text's ink, in the
// colour `argb` (0xAARRGGBB) with the glyphs' coverage as alpha; an empty
// picture (0 x 0) for a text without ink. The bold face of `family` at
// `pixelSize` pixels. All texts are drawn into one pixmap and read back in
// one round trip. Throws "cannot open font" when no font or drawing
// context can be had.
std::vector<std::unique_ptr<ArgbSurface>> drawTextPictures(Display *display,
                                                           const std::string &family,
                                                           double pixelSize,
                                                           const std::vector<std::string> &texts,
                                                           uint32_t argb);

}  // namespace Rondure
