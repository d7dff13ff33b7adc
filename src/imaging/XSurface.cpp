// Surfaces in the server's pixmap format, sent and fetched as one XImage.
#include "imaging/XSurface.h"

#include <X11/Xutil.h>
#include <cstdlib>

namespace Rondure {

XSurface::XSurface(int newWidth, int newHeight, Display *newDisplay, Visual *newVisual,
                   unsigned newVisualDepth)
    : display(newDisplay), visual(newVisual), visualDepth(newVisualDepth), image(nullptr) {
    // The row layout follows the server's bits per pixel, not the visual's depth: 5 pixels at 16
    // bits take 10 bytes, padded to 12.
    calculateSize(newWidth, newHeight, getBitsPerPixel(visualDepth));
    allocateData();
}

XSurface::~XSurface() {
    freeData();
}

int XSurface::getBitsPerPixel(int forDepth) {
    int count = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(display, &count);
    if (!formats)
        return forDepth;
    int bits = forDepth;
    for (int i = count - 1; i >= 0; --i) {
        if (formats[i].depth == forDepth) {
            bits = formats[i].bits_per_pixel;
            break;
        }
    }
    XFree(formats);
    return bits;
}

void XSurface::allocateData() {
    // calloc(0) may legally return null; an empty surface still needs a buffer for its image.
    if (size < 0)
        throw "cannot allocate memory";
    // XDestroyImage releases the pixels with free, so they must come from calloc, not new[].
    data = static_cast<unsigned char *>(std::calloc(size > 0 ? size : 1, 1));
    if (!data)
        throw "cannot allocate memory";
    // Pad 32 with a line length of 0 lets Xlib compute the same 4-byte-aligned rows as
    // calculateSize.
    image = XCreateImage(display, visual, visualDepth, ZPixmap, 0, reinterpret_cast<char *>(data),
                         width, height, 32, 0);
    if (!image) {
        std::free(data);
        // If the constructor throws, the base destructor still runs delete[] on this pointer, so
        // it must be null.
        data = nullptr;
        throw "cannot create XImage";
    }
}

void XSurface::resize(int newWidth, int newHeight) {
    if (newWidth == width && newHeight == height)
        return;
    const int oldWidth = width, oldHeight = height;
    freeData();
    // depth already holds bits per pixel, so the server is not asked again.
    calculateSize(newWidth, newHeight, depth);
    try {
        allocateData();
    } catch (...) {
        // The old pixels are already freed; the former size returns with a zeroed buffer.
        calculateSize(oldWidth, oldHeight, depth);
        allocateData();
        throw;
    }
}

void XSurface::freeData() {
    // Destroying the image frees data with it.
    if (image)
        XDestroyImage(image);
    else
        std::free(data);
    image = nullptr;
    data = nullptr;
}

}  // namespace Rondure
