// Pixel access and random images shared by the imaging tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>

#include "imaging/ArgbSurface.h"

namespace ImagingTest {

inline uint32_t pixel(const Rondure::Surface &surface, int x, int y) {
    const unsigned char *p = surface.getData() + y * surface.getBytesPerLine() + x * 4;
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

inline void setPixel(Rondure::Surface &surface, int x, int y, uint32_t argb) {
    unsigned char *p = surface.getData() + y * surface.getBytesPerLine() + x * 4;
    p[0] = argb & 0xFF;
    p[1] = (argb >> 8) & 0xFF;
    p[2] = (argb >> 16) & 0xFF;
    p[3] = argb >> 24;
}

// Pixels row by row, as 0xAARRGGBB words.
inline Rondure::ArgbSurface argb(int width, int height, std::initializer_list<uint32_t> pixels) {
    Rondure::ArgbSurface surface(width, height);
    auto it = pixels.begin();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setPixel(surface, x, y, *it++);
    return surface;
}

// Alpha is transparent, opaque or anything between, each about as often,
// so every path of the pixel rules is taken.
inline void fillRandom(Rondure::Surface &surface, std::mt19937 &random) {
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 2);
    unsigned char *p = surface.getData();
    for (int i = 0; i < surface.getSize(); ++i)
        p[i] = byte(random);
    if (surface.getBytesPerPixel() != 4)
        return;
    for (int y = 0; y < surface.getHeight(); ++y)
        for (int x = 0; x < surface.getWidth(); ++x) {
            const int k = kind(random);
            surface.getData()[y * surface.getBytesPerLine() + x * 4 + 3] = k == 0 ? 0 : k == 1 ? 255 : byte(random);
        }
}

}  // namespace ImagingTest
