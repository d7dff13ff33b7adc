// Small PNG files written on the fly for icon tests.
#pragma once

#include <cstdint>
#include <string>

namespace RondureTest {

// A width x height PNG of one ARGB colour (straight alpha).
void writePng(const std::string &path, int width, int height, uint32_t argb);
// A size x size PNG whose left half is `left` and right half `right`: an
// edge whose sharpness shows how much it was blown up.
void writeSplitPng(const std::string &path, int size, uint32_t left, uint32_t right);
// The first pixel of a surface as 0xAARRGGBB.
uint32_t firstPixel(const unsigned char *data);

}  // namespace RondureTest
