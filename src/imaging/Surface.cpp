// Size arithmetic, buffer ownership and deep copies of surfaces.
#include "imaging/Surface.h"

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
    int unpadded = depth >= 8 ? width * (depth >> 3) : (width * depth + 7) / 8;
    bytesPerLine = (unpadded + 3) & ~3;
    padding = bytesPerLine - unpadded;
    size = bytesPerLine * height;
}

void Surface::allocateData() {
    data = size >= 0 ? new (std::nothrow) unsigned char[size] : nullptr;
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
