// A 32-bit surface in memory: pixels are words 0xAARRGGBB (bytes blue, green, red, alpha), straight alpha.
#pragma once

#include "imaging/Surface.h"

namespace Rondure {

// Rows have no padding. The pixels are not cleared: callers that need a
// transparent start zero getSize() bytes themselves.
class ArgbSurface : public Surface {
public:
    // Width and height 0 give an empty buffer that can be resized later with
    // freeData, calculateSize and allocateData.
    ArgbSurface(int width, int height);
    ArgbSurface(const ArgbSurface &other);
    ArgbSurface &operator=(const ArgbSurface &other);
    ~ArgbSurface() override;
};

}  // namespace Rondure
