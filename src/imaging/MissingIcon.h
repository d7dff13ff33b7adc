// The built-in question-mark image for anything without an icon: a complete 128 x 128 RGBA PNG.
#pragma once

#include <cstddef>

namespace Rondure {

// Decode it with PngSurface over an in-memory stream, e.g.
// std::istringstream(std::string(reinterpret_cast<const char *>(missingIconPng), missingIconPngSize)).
extern const unsigned char missingIconPng[];
extern const std::size_t missingIconPngSize;

}  // namespace Rondure
