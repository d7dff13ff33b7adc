// The title plate, drawn once with midpoint-circle corners and anti-aliased edge pixels.
#include "imaging/Cartouche.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <math.h>

namespace Rondure {

namespace {

// Stores the word byte by byte as blue, green, red, alpha, so the layout does not depend on the
// machine's byte order. The old pixel is replaced, not blended.
inline void putPixel(unsigned char *pixel, uint32_t color) {
    pixel[0] = color & 0xFF;
    pixel[1] = (color >> 8) & 0xFF;
    pixel[2] = (color >> 16) & 0xFF;
    pixel[3] = color >> 24;
}

}  // namespace

Cartouche::Cartouche(int plateWidth, int plateHeight, int radius, uint32_t color)
    : ArgbSurface(plateWidth, plateHeight) {
    // The rounded drawing writes only the pixels it covers, so the corners are transparent only
    // because the buffer is cleared here.
    if (size > 0)
        std::memset(data, 0, size);
    // Both sides must exceed twice the radius so that a middle band remains. A 20 x 10 plate takes
    // radius 4, which leaves 2 rows, but radius 5 leaves 0 and gives the plain rectangle.
    if (radius != 0 && plateWidth - 2 * radius > 0 && plateHeight - 2 * radius > 0)
        drawRoundedRectangle(0, 0, plateWidth, plateHeight, radius, color);
    else
        fillRectangle(0, 0, plateWidth, plateHeight, color);
}

Cartouche::~Cartouche() = default;

void Cartouche::fillRectangle(int x0, int y0, int x1, int y1, uint32_t color) {
    // A negative radius asks for a band larger than the plate; never write outside it.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    if (x1 - x0 <= 0 || y1 - y0 <= 0)
        return;
    unsigned char *first = data + static_cast<long>(y0) * bytesPerLine + x0 * 4;
    // Only the first row is built pixel by pixel; the rows below are copies of it.
    for (int x = 0; x < x1 - x0; ++x)
        putPixel(first + x * 4, color);
    for (int y = y0 + 1; y < y1; ++y)
        std::memcpy(data + static_cast<long>(y) * bytesPerLine + x0 * 4, first, (x1 - x0) * 4);
}

void Cartouche::drawRoundedRectangle(int x0, int y0, int x1, int y1, int r, uint32_t color) {
    if (y1 - y0 <= 0 || x1 - x0 <= 0)
        return;
    fillRectangle(x0, y0 + r, x1, y1 - r, color);
    if (r < 0)
        return;
    Corners corners;
    corners.topRow = y0 + r;
    corners.leftColumn = x0 + r;
    corners.bottomRow = y1 - r - 1;
    corners.rightColumn = x1 - 1 - r;
    corners.bytesPerLine = bytesPerLine;
    corners.color = color;
    corners.rows = data;

    int x = r;
    int y = 0;
    int err = -r;
    // Walks one eighth of the circle: y grows by one each step, and x shrinks when err turns
    // positive. The second drawSpans call swaps the two for the neighbouring eighth. With r = 4
    // the points are (4,0), (4,1), (4,2) and (3,3).
    while (x >= y) {
        const double angle = atan2(static_cast<double>(y), static_cast<double>(x));
        // Skipping the point at y = 0 makes y0 + 1 and y1 - 2 the outermost rows reached.
        if (angle > 0) {
            double sine, cosine;
            sincos(angle, &sine, &cosine);
            const long double rCos = static_cast<long double>(r) * cosine;
            const long double rSin = static_cast<long double>(r) * sine;
            const int w = x > rCos ? 1 : 0;
            // The fractional parts of the exact circle point set the edge opacity. For r = 4 at
            // (4,2), rCos is 3.58 and rSin 1.79, so 0.58 * 0.79 * 255 truncates to 116.
            const long double coverage = fmodl(rCos, 1.0L) * fmodl(rSin, 1.0L) * 255.0L;
            const uint8_t alpha = static_cast<uint8_t>(static_cast<long long>(coverage) & 0xFF);
            drawSpans(corners, x - w, y - 1, alpha);
            drawSpans(corners, y - w, x - 1, alpha);
        }
        err += 2 * y + 1;
        ++y;
        if (err > 0) {
            err -= 2 * x + 2;
            --x;
        }
    }
}

// Paints the rows b beyond the band's first and last row, reaching a columns past the arc centres.
// A row can be visited again with a larger a; its solid run then overwrites the earlier edge
// pixels.
void Cartouche::drawSpans(const Corners &corners, int a, int b, uint8_t alpha) {
    const int columns = corners.bytesPerLine / 4;
    const int rows[2] = {corners.topRow - b, corners.bottomRow + b};
    const int first = corners.leftColumn - a;
    const int last = corners.rightColumn + a;
    uint32_t edge = 0;
    if (alpha != 0) {
        const int colorAlpha = corners.color >> 24;
        // Scales the colour's own alpha by the coverage: 128 with coverage 116 gives 58.
        const int edgeAlpha = static_cast<int>(colorAlpha / (255.0L / alpha));
        edge = (corners.color & 0xFFFFFFu) | static_cast<uint32_t>(edgeAlpha) << 24;
    }
    for (int row : rows) {
        // Only odd or oversized corners could reach outside; drop what would.
        if (row < 0 || row >= height)
            continue;
        unsigned char *line = corners.rows + static_cast<long>(row) * corners.bytesPerLine;
        if (alpha != 0) {
            if (first > 0 && first - 1 < columns)
                putPixel(line + (first - 1) * 4, edge);
            if (last + 1 < columns && last + 1 >= 0)
                putPixel(line + (last + 1) * 4, edge);
        }
        for (int column = std::max(first, 0); column <= std::min(last, columns - 1); ++column)
            putPixel(line + column * 4, corners.color);
    }
}

}  // namespace Rondure
