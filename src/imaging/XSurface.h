// A surface in the X server's pixel format, wrapped in a client-side ZPixmap image.
#pragma once

#include <X11/Xlib.h>

#include "imaging/Surface.h"

namespace Rondure {

// depth is the bits per pixel the server uses for visualDepth (a 24-bit
// visual usually gives 32). The buffer is zero-filled and belongs to the
// XImage, which frees it. Not copyable; copy it into a plain Surface to keep
// a saved frame.
class XSurface : public Surface {
public:
    // Throws "cannot allocate memory" or "cannot create XImage".
    XSurface(int width, int height, Display *display, Visual *visual, unsigned visualDepth);
    XSurface(const XSurface &) = delete;
    XSurface &operator=(const XSurface &) = delete;
    ~XSurface() override;

    void allocateData() override;
    void freeData() override;
    // A new, zero-filled buffer of this size; the old contents go. Throws as
    // the constructor, leaving the surface as it was.
    void resize(int width, int height);
    // The server's bits per pixel for depth, or depth itself when it lists no format for it.
    virtual int getBitsPerPixel(int depth);

    XImage *getImage() const { return image; }
    Display *getDisplay() const { return display; }
    Visual *getVisual() const { return visual; }
    unsigned getVisualDepth() const { return visualDepth; }

protected:
    Display *display;
    Visual *visual;
    unsigned visualDepth;
    XImage *image;
};

}  // namespace Rondure
