// The title plate: a rectangle with rounded, anti-aliased corners in one ARGB colour.
#pragma once

#include <cstdint>

#include "imaging/ArgbSurface.h"

namespace Rondure {

// Draws itself once, at construction. The top and bottom pixel rows of a
// rounded plate stay transparent; a plate too small for its corners (or with
// radius 0) is a plain rectangle of color.
class Cartouche : public ArgbSurface {
public:
    // What drawRoundedRectangle hands to drawSpans; rows and columns count
    // from the surface's top-left pixel.
    struct Corners {
        int32_t topRow;       // first row of the straight middle band
        int32_t leftColumn;   // first column inside the left arcs
        int32_t bottomRow;    // last row of the middle band
        int32_t rightColumn;  // last column inside the right arcs
        int32_t bytesPerLine;
        uint32_t color;
        unsigned char *rows;
    };

    // color is a word 0xAARRGGBB; radius is even and not negative.
    // Throws "cannot allocate surface memory !".
    Cartouche(int width, int height, int radius, uint32_t color);
    ~Cartouche() override;

protected:
    // Fills x0 <= x < x1, y0 <= y < y1 (clipped to the surface).
    virtual void fillRectangle(int x0, int y0, int x1, int y1, uint32_t color);
    virtual void drawRoundedRectangle(int x0, int y0, int x1, int y1, int radius, uint32_t color);
    // Fills one pair of cap rows and puts the anti-aliased edge pixels beside them.
    virtual void drawSpans(const Corners &corners, int a, int b, uint8_t alpha);
};

}  // namespace Rondure
