// An image with its cache of scaled copies, one per size ever asked for.
#pragma once

#include <map>

#include "imaging/ArgbSurface.h"

namespace Rondure {

class ArgbSurfaceSizeMap {
public:
    explicit ArgbSurfaceSizeMap(const ArgbSurface &surface);
    ArgbSurfaceSizeMap(const ArgbSurfaceSizeMap &) = delete;
    ArgbSurfaceSizeMap &operator=(const ArgbSurfaceSizeMap &) = delete;
    virtual ~ArgbSurfaceSizeMap();

    // The image at that size: the unscaled image itself for its own size,
    // otherwise a cached copy scaled once. The map keeps ownership; the
    // pointer is valid until clearCache, setSurface or destruction.
    // Throws "cannot allocate surface memory !" and then caches nothing.
    virtual ArgbSurface *getSurface(int width, int height);
    // Replaces the image; every pointer handed out before becomes invalid.
    virtual void setSurface(const ArgbSurface &surface);
    virtual void clearCache();

    const ArgbSurface &getUnscaled() const { return unscaled; }

    // destination is allocated at its final size. Equal sizes copy, a wider
    // destination is enlarged bilinearly, otherwise the box filter averages.
    static void scaleSurface(ArgbSurface &destination, const ArgbSurface &source);
    static void scaleBilinear(ArgbSurface &destination, const ArgbSurface &source);
    static void scaleAreaAverage(ArgbSurface &destination, const ArgbSurface &source);

protected:
    ArgbSurface unscaled;
    // key: width << 16 plus height
    std::map<int, ArgbSurface *> cache;
};

}  // namespace Rondure
