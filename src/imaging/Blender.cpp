// Clipping and the exact per-pixel blend into 4-, 3- and 2-byte canvases.
#include "imaging/Blender.h"

#include <algorithm>

namespace Rondure {

namespace {

// The truncating conversion keeps the result between d and s, so it never leaves 0-255.
inline int blendChannel(int s, int d, long double x) {
    return d + static_cast<int>(static_cast<long double>(s - d) / x);
}

// Per-call constants of the blend rule: x = factor / source alpha per pixel.
struct Weights {
    explicit Weights(int a) : opacity(a), factor((255.0L / a) * 255.0L), alphaScale(a / 255.0L) {}
    int opacity;
    long double factor;
    long double alphaScale;
};

}  // namespace

Blender::Blender(Surface &target) : canvas(target) {}

Blender::~Blender() = default;

void Blender::blend(const ArgbSurface &source, int x, int y, int opacity) {
    // The configuration can ask for any number; out-of-range opacities would overflow the channels.
    opacity = std::clamp(opacity, 0, 255);
    const int canvasWidth = canvas.getWidth();
    const int canvasHeight = canvas.getHeight();
    if (x > canvasWidth || y > canvasHeight)
        return;
    // Wholly off to the left or top: nothing to draw, and -x below could not overflow.
    if (x <= -source.getWidth() || y <= -source.getHeight())
        return;

    BlendRegion region;
    const int sourcePixel = source.getBytesPerPixel();
    const int canvasPixel = canvas.getBytesPerPixel();
    long sourceOffset = 0;
    region.width = source.getWidth();
    region.height = source.getHeight();
    region.sourceSkip = source.getPadding();
    region.opacity = opacity;
    if (x < 0) {
        sourceOffset += static_cast<long>(-x) * sourcePixel;
        region.sourceSkip += -x * sourcePixel;
        region.width += x;
        x = 0;
    }
    if (y < 0) {
        sourceOffset += static_cast<long>(-y) * source.getBytesPerLine();
        region.height += y;
        y = 0;
    }
    if (x + region.width < canvasWidth) {
        region.targetSkip = (canvasWidth - region.width) * canvasPixel + canvas.getPadding();
    } else {
        region.sourceSkip += (x + region.width - canvasWidth) * sourcePixel;
        region.width = canvasWidth - x;
        region.targetSkip = x * canvasPixel + canvas.getPadding();
    }
    if (y + region.height >= canvasHeight)
        region.height = canvasHeight - y;
    if (region.width <= 0 || region.height <= 0)
        return;
    region.source = source.getData() + sourceOffset;
    region.target = canvas.getData() + static_cast<long>(y) * canvas.getBytesPerLine() +
                    static_cast<long>(x) * canvasPixel;

    switch (canvasPixel) {
    case 3:
        blendInto24(region);
        break;
    case 4:
        blendInto32(region);
        break;
    case 2:
        blendInto16(region);
        break;
    default:
        throw "number of bytes per pixel not supported";
    }
}

void Blender::blendInto32(BlendRegion &region) {
    if (region.targetSkip % 4 != 0 || region.sourceSkip % 4 != 0)
        throw "cannot deal with strange 32 bits per pixel alignment";
    region.targetSkip /= 4;
    region.sourceSkip /= 4;
    const Weights weights(region.opacity);
    const unsigned char *source = region.source;
    unsigned char *target = region.target;
    for (int row = 0; row < region.height; ++row) {
        for (int column = 0; column < region.width; ++column, source += 4, target += 4) {
            const int sourceAlpha = source[3];
            if (sourceAlpha == 0)
                continue;
            if (sourceAlpha == 255 && weights.opacity == 255) {
                target[0] = source[0];
                target[1] = source[1];
                target[2] = source[2];
                target[3] = 255;
                continue;
            }
            const long double x = weights.factor / sourceAlpha;
            target[0] = blendChannel(source[0], target[0], x);
            target[1] = blendChannel(source[1], target[1], x);
            target[2] = blendChannel(source[2], target[2], x);
            const int alpha = target[3] + static_cast<int>(sourceAlpha * weights.alphaScale);
            target[3] = std::min(255, alpha);
        }
        source += region.sourceSkip * 4;
        target += region.targetSkip * 4;
    }
}

void Blender::blendInto24(BlendRegion &region) {
    const Weights weights(region.opacity);
    const unsigned char *source = region.source;
    unsigned char *target = region.target;
    for (int row = 0; row < region.height; ++row) {
        for (int column = 0; column < region.width; ++column, source += 4, target += 3) {
            const int sourceAlpha = source[3];
            if (sourceAlpha == 0)
                continue;
            if (sourceAlpha == 255 && weights.opacity == 255) {
                target[0] = source[0];
                target[1] = source[1];
                target[2] = source[2];
                continue;
            }
            const long double x = weights.factor / sourceAlpha;
            target[0] = blendChannel(source[0], target[0], x);
            target[1] = blendChannel(source[1], target[1], x);
            target[2] = blendChannel(source[2], target[2], x);
        }
        source += region.sourceSkip;
        target += region.targetSkip;
    }
}

void Blender::blendInto16(BlendRegion &region) {
    const Weights weights(region.opacity);
    const unsigned char *source = region.source;
    unsigned char *target = region.target;
    for (int row = 0; row < region.height; ++row) {
        for (int column = 0; column < region.width; ++column, source += 4, target += 2) {
            const int sourceAlpha = source[3];
            if (sourceAlpha == 0)
                continue;
            unsigned word;
            if (sourceAlpha == 255 && weights.opacity == 255) {
                word = ((source[2] & 0xF8u) << 8) | ((source[1] & 0xF8u) << 3) | (source[0] >> 3);
            } else {
                const unsigned old = target[0] | (target[1] << 8);
                const long double x = weights.factor / sourceAlpha;
                const int red = blendChannel(source[2], (old >> 8) & 0xF8, x);
                const int green = blendChannel(source[1], (old >> 3) & 0xF8, x);
                const int blue = blendChannel(source[0], (old << 3) & 0xF8, x);
                word = ((red & 0xF8u) << 8) | ((green & 0xF8u) << 3) | ((blue & 0xF8u) >> 3);
            }
            target[0] = word & 0xFF;
            target[1] = word >> 8;
        }
        source += region.sourceSkip;
        target += region.targetSkip;
    }
}

}  // namespace Rondure
