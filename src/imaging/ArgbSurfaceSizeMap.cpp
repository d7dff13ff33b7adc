// The size cache of an image and the two exact scaling filters behind it.
#include "imaging/ArgbSurfaceSizeMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Rondure {

namespace {

// Truncation of a non-negative value below 2^31. A plain cast of a long double
// switches the x87 rounding mode twice per value, which dominated the filters;
// the cast through double is exact after the correction, since rounding to
// double can only carry a value up onto the next integer, never past one.
inline int truncate(long double value) {
    const int whole = static_cast<int>(static_cast<double>(value));
    return whole > value ? whole - 1 : whole;
}

inline int truncate(double value) {
    return static_cast<int>(value);
}

// fmod(v, 1) for v >= 0: the difference is exact.
template <typename Real>
inline Real fraction(Real value, int whole) {
    return value - whole;
}

}  // namespace

ArgbSurfaceSizeMap::ArgbSurfaceSizeMap(const ArgbSurface &surface) : unscaled(surface) {}

ArgbSurfaceSizeMap::~ArgbSurfaceSizeMap() {
    clearCache();
}

ArgbSurface *ArgbSurfaceSizeMap::getSurface(int width, int height) {
    // A negative size can only come from a layout fault; draw nothing rather than allocate garbage.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == unscaled.getWidth() && height == unscaled.getHeight())
        return &unscaled;
    const int key = static_cast<int>((static_cast<unsigned>(width) << 16) + static_cast<unsigned>(height));
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    std::unique_ptr<ArgbSurface> scaled(new ArgbSurface(width, height));
    scaleSurface(*scaled, unscaled);
    ArgbSurface *result = scaled.get();
    cache.emplace(key, result);
    scaled.release();
    return result;
}

void ArgbSurfaceSizeMap::setSurface(const ArgbSurface &surface) {
    clearCache();
    unscaled = surface;
}

void ArgbSurfaceSizeMap::clearCache() {
    for (auto &entry : cache)
        delete entry.second;
    cache.clear();
}

void ArgbSurfaceSizeMap::scaleSurface(ArgbSurface &destination, const ArgbSurface &source) {
    if (destination.getWidth() == source.getWidth() && destination.getHeight() == source.getHeight()) {
        if (source.getSize() > 0)
            std::memcpy(destination.getData(), source.getData(), source.getSize());
    } else if (source.getWidth() < destination.getWidth()) {
        scaleBilinear(destination, source);
    } else {
        scaleAreaAverage(destination, source);
    }
}

// Positions are aligned at the top-left corner; neighbours past the last
// column or row count as transparent black, so enlarged edges fade out.
void ArgbSurfaceSizeMap::scaleBilinear(ArgbSurface &destination, const ArgbSurface &source) {
    const int sourceWidth = source.getWidth();
    const int sourceHeight = source.getHeight();
    const int width = destination.getWidth();
    const int height = destination.getHeight();
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const double xStep = static_cast<long double>(sourceWidth) / width;
    const double yStep = static_cast<long double>(sourceHeight) / height;
    const int xLast = sourceWidth - 1;
    const int yLast = sourceHeight - 1;
    const int line = source.getBytesPerLine();
    const unsigned char *pixels = source.getData();
    unsigned char *out = destination.getData();

    double y = 0;
    for (int j = 0; j < height; ++j) {
        const int iy = std::min(truncate(y), yLast);
        const long double fy = fraction(y, iy);
        const long double gy = 1 - fy;
        const bool below = y < yLast;
        const unsigned char *upper = pixels + static_cast<long>(iy) * line;
        const unsigned char *lower = upper + line;
        long double x = 0;
        for (int i = 0; i < width; ++i, out += 4) {
            const int ix = std::min(truncate(x), xLast);
            const long double fx = fraction(x, ix);
            const long double gx = 1 - fx;
            const bool right = x < xLast;
            const unsigned char *p00 = upper + ix * 4;
            for (int c = 0; c < 4; ++c) {
                long double value;
                if (right && below)
                    value = (p00[c] * gx + p00[4 + c] * fx) * gy + (lower[ix * 4 + c] * gx + lower[ix * 4 + 4 + c] * fx) * fy;
                else if (right)
                    value = (p00[c] * gx + p00[4 + c] * fx) * gy;
                else if (below)
                    value = p00[c] * gx * gy + lower[ix * 4 + c] * gx * fy;
                else
                    value = p00[c] * gx * gy;
                out[c] = static_cast<unsigned char>(truncate(value));
            }
            x = x + xStep;
        }
        out += destination.getPadding();
        y = static_cast<double>(y + static_cast<long double>(yStep));
    }
}

// Each destination pixel is the coverage-weighted mean of the source pixels
// under its footprint [x0, x1) x [y0, y1).
void ArgbSurfaceSizeMap::scaleAreaAverage(ArgbSurface &destination, const ArgbSurface &source) {
    const int sourceWidth = source.getWidth();
    const int sourceHeight = source.getHeight();
    const int width = destination.getWidth();
    const int height = destination.getHeight();
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const double xStep = static_cast<long double>(sourceWidth) / width;
    const double yStep = static_cast<long double>(sourceHeight) / height;
    const int line = source.getBytesPerLine();
    const unsigned char *pixels = source.getData();
    unsigned char *out = destination.getData();

    double y0 = 0;
    for (int j = 0; j < height; ++j) {
        const double y1 = static_cast<double>(y0 + static_cast<long double>(yStep));
        const int top = truncate(y0);
        const int below = truncate(y1);
        int ny = (j == height - 1 ? static_cast<int>(std::round(y1)) : below + (y1 > below)) - top;
        // Rounding in the running sums must never take a box past the last row.
        ny = std::max(1, std::min(ny, sourceHeight - top));
        const long double fy0 = fraction(y0, top);
        const long double fy1 = fraction(y1, below);
        double x0 = 0;
        for (int i = 0; i < width; ++i, out += 4) {
            const long double x1 = x0 + static_cast<long double>(xStep);
            const double x1Double = static_cast<double>(x1);
            const int left = truncate(x0);
            const int beforeEnd = truncate(x1);
            int nx = (i == width - 1 ? static_cast<int>(std::round(x1Double)) : beforeEnd + (x1 > beforeEnd)) - left;
            nx = std::max(1, std::min(nx, sourceWidth - left));
            const long double fx0 = fraction(x0, left);
            const long double fx1 = fraction(x1Double, truncate(x1Double));
            double sums[4] = {0, 0, 0, 0};
            long double total = 0;
            for (int r = 0; r < ny; ++r) {
                const long double wy = (r == 0 && fy0 > 0) ? 1 - fy0 : (r == ny - 1 && fy1 > 0) ? fy1 : 1;
                const unsigned char *p = pixels + static_cast<long>(top + r) * line + left * 4;
                for (int c = 0; c < nx; ++c, p += 4) {
                    const long double wx = (c == 0 && fx0 > 0) ? 1 - fx0 : (c == nx - 1 && fx1 > 0) ? fx1 : 1;
                    const long double w = wx * wy;
                    if (w == 1) {
                        for (int k = 0; k < 4; ++k)
                            sums[k] = static_cast<long double>(sums[k]) + p[k];
                        total += 1;
                    } else {
                        for (int k = 0; k < 4; ++k)
                            sums[k] = static_cast<long double>(sums[k]) + p[k] * w;
                        total += w;
                    }
                }
            }
            for (int k = 0; k < 4; ++k)
                out[k] = static_cast<unsigned char>(truncate(sums[k] / total));
            x0 = x1Double;
        }
        out += destination.getPadding();
        y0 = y1;
    }
}

}  // namespace Rondure
