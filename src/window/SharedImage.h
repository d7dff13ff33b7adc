// An image in memory shared with the X server, for reading the screen back
// without sending every pixel through the connection.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>

namespace Rondure {

class SharedImage {
public:
    // Null when the server cannot share memory with us (no MIT-SHM, or a
    // connection from another machine); callers then read the usual way.
    static std::unique_ptr<SharedImage> create(Display *display, Visual *visual,
                                               unsigned depth, int width, int height);
    ~SharedImage();
    SharedImage(const SharedImage &) = delete;
    SharedImage &operator=(const SharedImage &) = delete;

    // Fills the image from `drawable` at x, y; false if the server refused.
    bool read(Drawable drawable, int x, int y);
    // The same in two halves, so that other work goes on while the server
    // reads: finishRead waits for the read that startRead asked for, and
    // is false when the server refused it or none was asked for. A put or
    // a read in between waits for it first.
    void startRead(Drawable drawable, int x, int y);
    bool finishRead();
    // Puts `from`, of this image's size, on `drawable` at 0, 0 through the
    // segment. The segment is reused only once the server is done with it.
    void put(Drawable drawable, GC gc, XImage *from);
    XImage *getImage() const { return image; }

private:
    SharedImage(Display *display, XImage *image, const XShmSegmentInfo &segment);

    Display *display;
    XImage *image;
    XShmSegmentInfo segment;
    unsigned long pendingPut = 0;  // serial of the last put, 0 for none
    bool reading = false;
    unsigned int readSequence = 0;  // of the read that startRead asked for

    void awaitPut();
};

// Copies all of `from` into `to` at x, y: whole rows when both are laid out
// alike, else pixel by pixel.
void copyImage(XImage *from, XImage *to, int x, int y);

}  // namespace Rondure
