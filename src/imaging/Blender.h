// Composites ARGB images into a canvas of 4, 3 or 2 bytes per pixel, clipped at its edges.
#pragma once

#include "imaging/ArgbSurface.h"
#include "imaging/Surface.h"

namespace Rondure {

// Target layouts: 4 bytes blue, green, red, alpha (alpha accumulates);
// 3 bytes blue, green, red; 2 bytes one little-endian word with red in bits
// 11-15, green in 6-10, bit 5 clear and blue in 0-4.
class Blender {
public:
    // The clipped run handed to the per-format loops.
    struct BlendRegion {
        unsigned char *target;
        const unsigned char *source;
        int width;
        int height;
        int sourceSkip;  // bytes from the end of one source row to the next
        int targetSkip;  // bytes from the end of one target row to the next
        int opacity;
    };

    // The canvas is not owned and must outlive the blender.
    explicit Blender(Surface &canvas);
    virtual ~Blender();

    // Draws source with its top-left corner at (x, y) of the canvas, which may
    // lie partly or wholly outside it. opacity 0 changes nothing, 255 uses the
    // source's own alpha; values outside are clamped. Throws "number of bytes
    // per pixel not supported" for other canvases when anything is visible.
    virtual void blend(const ArgbSurface &source, int x, int y, int opacity);

    Surface &getCanvas() const { return canvas; }

protected:
    // Throws "cannot deal with strange 32 bits per pixel alignment" for skips
    // that are not whole pixels.
    virtual void blendInto32(BlendRegion &region);
    virtual void blendInto24(BlendRegion &region);
    virtual void blendInto16(BlendRegion &region);

    Surface &canvas;
};

}  // namespace Rondure
