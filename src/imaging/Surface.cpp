// Size arithmetic, buffer ownership and deep copies of surfaces.
#include "imaging/Surface.h"

#include <climits>
#include <cstring>
#include <new>

namespace Rondure {

Surface::Surface()
    : data(nullptr), width(0), height(0), depth(0), bytesPerPixel(0), bytesPerLine(0), padding(0),
      size(0) {}

Surface::Surface(const Surface &other) : Surface() {
    copy(other);
}

Surface &Surface::operator=(const Surface &other) {
    if (this != &other)
        copy(other);
    return *this;
}

Surface::~Surface() {
    delete[] data;
}

void Surface::calculateSize(int newWidth, int newHeight, int newDepth) {
    width = newWidth;
    height = newHeight;
    depth = newDepth;
    bytesPerPixel = depth >> 3;
    // In 64 bits: a plate for a huge corner radius would wrap an int to a
    // small positive size and be written far past its end. A size that does
    // not fit is -1, which no allocation takes.
    long long unpadded = depth >= 8 ? static_cast<long long>(width) * (depth >> 3)
                                    : (static_cast<long long>(width) * depth + 7) / 8;
    long long line = (unpadded + 3) & ~3LL;
    // Both factors are below 2^31 once the row fits, so the product fits too.
    long long total = line > INT_MAX || line < 0 || height < 0 ? -1 : line * height;
    if (total > INT_MAX || total < 0) {
        bytesPerLine = padding = 0;
        size = -1;
        return;
    }
    bytesPerLine = static_cast<int>(line);
    padding = static_cast<int>(line - unpadded);
    size = static_cast<int>(total);
}

void Surface::allocateData() {
    // An empty surface holds no bytes: icons that draw a shared picture make
    // one each, and must cost no allocation for it.
    if (size == 0) {
        data = nullptr;
        return;
    }
    data = size > 0 ? new (std::nothrow) unsigned char[size] : nullptr;
    if (!data)
        throw "cannot allocate surface memory !";
}

void Surface::freeData() {
    delete[] data;
    data = nullptr;
}

void Surface::copy(const Surface &other) {
    freeData();
    width = other.width;
    height = other.height;
    depth = other.depth;
    bytesPerPixel = other.bytesPerPixel;
    bytesPerLine = other.bytesPerLine;
    padding = other.padding;
    size = other.size;
    allocateData();
    if (size > 0)
        std::memcpy(data, other.data, size);
}

}  // namespace Rondure
