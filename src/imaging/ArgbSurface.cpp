// 32-bit ARGB surfaces in memory.
#include "imaging/ArgbSurface.h"

namespace Rondure {

ArgbSurface::ArgbSurface(int newWidth, int newHeight) {
    // The size comes first because allocateData takes no size of its own; 32 is bits per pixel, so
    // each pixel has four bytes.
    calculateSize(newWidth, newHeight, 32);
    allocateData();
}

ArgbSurface::ArgbSurface(const ArgbSurface &other) : Surface(other) {}

ArgbSurface &ArgbSurface::operator=(const ArgbSurface &other) {
    Surface::operator=(other);
    return *this;
}

ArgbSurface::~ArgbSurface() = default;

}  // namespace Rondure
