// Clipping and the exact per-pixel blend into 4-, 3- and 2-byte canvases.
#include "imaging/Blender.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Rondure {

namespace {

// The rule is Dc + trunc((Sc - Dc) / X) with X = ((255 / a) * 255) / Sa in long
// double. Its rounding error (a few units in 2^-64) is far below 1/65025, the
// smallest distance of a non-integral (Sc - Dc) * Sa * a / 65025 from a whole
// number, so integer division gives the same result except where the exact
// change is whole; only there the long double rule runs, and may give one less.
struct Weights {
    // Opacity 0 makes factor infinite, but every product in change is then 0 and returns before
    // factor is used.
    explicit Weights(int a) : opacity(a), factor((255.0L / a) * 255.0L) {}

    int change(int difference, int sourceAlpha) const {
        // At most 255 * 255 * 255 = 16581375 in magnitude, so it fits an int. Difference 100 at
        // source alpha 128 and opacity 255 gives 3264000, and 3264000 / 65025 truncates to 50;
        // difference -100 gives -50, since both paths truncate towards zero.
        const int product = difference * sourceAlpha * opacity;
        if (product % 65025 != 0 || product == 0)
            return product / 65025;
        return static_cast<int>(static_cast<long double>(difference) / (factor / sourceAlpha));
    }
    // The change is never larger than s - d and has its sign, so the result stays between d and s
    // and needs no clamp.
    int channel(int s, int d, int sourceAlpha) const { return d + change(s - d, sourceAlpha); }
    // trunc(Sa * (a / 255)) in long double equals this for every Sa and a.
    int alpha(int targetAlpha, int sourceAlpha) const {
        // Alpha adds up instead of moving towards the source, so it needs the cap: 200 plus 128 at
        // full opacity would be 328 and becomes 255.
        return std::min(255, targetAlpha + sourceAlpha * opacity / 255);
    }

    int opacity;
    long double factor;
};

// One pixel into a 4-byte canvas, by the rule.
inline void blendPixelInto32(const unsigned char *source, unsigned char *target,
                             const Weights &weights) {
    const int sourceAlpha = source[3];
    if (sourceAlpha == 0)
        return;
    if (sourceAlpha == 255 && weights.opacity == 255) {
        std::memcpy(target, source, 4);
        return;
    }
    target[0] = weights.channel(source[0], target[0], sourceAlpha);
    target[1] = weights.channel(source[1], target[1], sourceAlpha);
    target[2] = weights.channel(source[2], target[2], sourceAlpha);
    target[3] = weights.alpha(target[3], sourceAlpha);
}

// Eight pixels side by side, a channel per vector: GCC's vector extensions,
// lowered to whatever the processor has. A canvas pixel read as a word has
// its blue in the low byte only on a little-endian machine.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
typedef float Floats __attribute__((vector_size(32)));
typedef int32_t Ints __attribute__((vector_size(32)));
typedef uint32_t Words __attribute__((vector_size(32)));

// Eight pixels into a 4-byte canvas at once, each as blendPixelInto32 blends
// it. A product (Sc - Dc) * Sa * a is an integer below 2^24, which a float
// holds exactly, and its quotient by 65025 is rounded by less than the
// 1/65025 that a quotient which is not whole keeps from every integer, so
// truncation gives the integer division's result. A whole quotient of a
// nonzero product is where the long double rule decides: such a pixel is
// blended again by blendPixelInto32. The alpha divides Sa * a by 255 alike.
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void blendEightInto32(const unsigned char *source, unsigned char *target, const Weights &weights) {
    Words s, t;
    std::memcpy(&s, source, sizeof s);
    std::memcpy(&t, target, sizeof t);
    const Ints sourceAlpha = Ints(s >> 24);
    const Floats weight = __builtin_convertvector(sourceAlpha, Floats) * float(weights.opacity);
    const Ints most = Ints{} + 255;
    const Ints alpha = Ints(t >> 24) + __builtin_convertvector(weight / 255.0f, Ints);
    Words blended = Words(alpha > most ? most : alpha) << 24;
    Ints byRule = {};
    for (int shift = 0; shift < 24; shift += 8) {
        const Ints from = Ints(t >> shift & 0xff);
        const Floats product = __builtin_convertvector(Ints(s >> shift & 0xff) - from, Floats) * weight;
        const Floats quotient = product / 65025.0f;
        const Ints whole = __builtin_convertvector(quotient, Ints);
        byRule |= (__builtin_convertvector(whole, Floats) == quotient) & (product != 0.0f);
        blended |= Words(from + whole) << shift;
    }
    if (weights.opacity == 255) {
        // Opaque pixels are copied, alpha and all.
        const Ints opaque = sourceAlpha == most;
        blended = opaque ? s : blended;
        byRule &= ~opaque;
    }
    std::memcpy(target, &blended, sizeof blended);
    for (int i = 0; i < 8; ++i)
        if (byRule[i]) {
            const uint32_t was = t[i];
            std::memcpy(target + 4 * i, &was, 4);
            blendPixelInto32(source + 4 * i, target + 4 * i, weights);
        }
}
#else
void blendEightInto32(const unsigned char *source, unsigned char *target, const Weights &weights) {
    for (int i = 0; i < 8; ++i)
        blendPixelInto32(source + 4 * i, target + 4 * i, weights);
}
#endif

}  // namespace

Blender::Blender(Surface &target) : canvas(target) {}

Blender::~Blender() = default;

void Blender::blend(const ArgbSurface &source, int x, int y, int opacity) {
    // The configuration can ask for any number; out-of-range opacities would overflow the channels.
    opacity = std::clamp(opacity, 0, 255);
    const int canvasWidth = canvas.getWidth();
    const int canvasHeight = canvas.getHeight();
    // A position exactly on the right or bottom edge passes here; clipping then leaves width or
    // height 0 and the later check returns.
    if (x > canvasWidth || y > canvasHeight)
        return;
    // Wholly off to the left or top: nothing to draw, and -x below could not overflow.
    if (x <= -source.getWidth() || y <= -source.getHeight())
        return;

    // Both skips are counted in bytes, from the end of one drawn row to the start of the next.
    BlendRegion region;
    const int sourcePixel = source.getBytesPerPixel();
    const int canvasPixel = canvas.getBytesPerPixel();
    long sourceOffset = 0;
    region.width = source.getWidth();
    region.height = source.getHeight();
    region.sourceSkip = source.getPadding();
    region.opacity = opacity;
    // With a source 10 pixels wide at x = -3, reading starts 12 bytes in, each row skips 12 bytes
    // more and 7 columns remain. Offset and skip must be taken before x is reset.
    if (x < 0) {
        sourceOffset += static_cast<long>(-x) * sourcePixel;
        region.sourceSkip += -x * sourcePixel;
        region.width += x;
        x = 0;
    }
    // Rows cut at the top only move the starting point; the skip between rows stays the same.
    if (y < 0) {
        sourceOffset += static_cast<long>(-y) * source.getBytesPerLine();
        region.height += y;
        y = 0;
    }
    // The target skip covers the canvas right of the drawn run and left of it in the next row: 30
    // pixels on a 100 pixel canvas leave 70. In the other branch the run ends at the right edge,
    // so only the x pixels on the left remain, and the columns cut off join the source skip.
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
        // Thrown as a const char pointer, so a handler for std::exception does not catch it.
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
        int column = 0;
        while (column < region.width) {
            const int sourceAlpha = source[3];
            int done = 1;
            if (sourceAlpha == 255 && weights.opacity == 255) {
                // An opaque run lands as it is, its alpha of 255 included:
                // what is most of an icon goes word by word.
                std::memcpy(target, source, 4);
                while (column + done < region.width && source[4 * done + 3] == 255) {
                    std::memcpy(target + 4 * done, source + 4 * done, 4);
                    ++done;
                }
            } else if (sourceAlpha != 0 && column + 8 <= region.width) {
                blendEightInto32(source, target, weights);
                done = 8;
            } else {
                blendPixelInto32(source, target, weights);
            }
            column += done;
            source += 4 * done;
            target += 4 * done;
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
            target[0] = weights.channel(source[0], target[0], sourceAlpha);
            target[1] = weights.channel(source[1], target[1], sourceAlpha);
            target[2] = weights.channel(source[2], target[2], sourceAlpha);
        }
        // Skips stay in bytes here, because row padding need not be a multiple of the 3-byte
        // pixel.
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
                // Red takes bits 11 to 15, green 6 to 10 and blue 0 to 4. Red 200, green 100, blue
                // 50 become 0xCB06, stored low byte first.
                word = ((source[2] & 0xF8u) << 8) | ((source[1] & 0xF8u) << 3) | (source[0] >> 3);
            } else {
                // The old channels are widened back to 0..255 with their low three bits zero, so
                // they blend on the source's scale. Packing drops those bits again: 96 raised to
                // 101 is stored as 96.
                const unsigned old = target[0] | (target[1] << 8);
                const int red = weights.channel(source[2], (old >> 8) & 0xF8, sourceAlpha);
                const int green = weights.channel(source[1], (old >> 3) & 0xF8, sourceAlpha);
                const int blue = weights.channel(source[0], (old << 3) & 0xF8, sourceAlpha);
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
