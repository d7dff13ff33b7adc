// Creating the menu's top-level window in either mode and moving frames to it.
#include "window/TransparentWindow.h"

#include "config/Settings.h"
#include "imaging/XSurface.h"
#include "window/SharedImage.h"
#include "wm/Placement.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Rondure {

// Builds the menu's window and carries frames from an offscreen surface to it. With compositing
// the window has an alpha channel and frames start out transparent; without it, transparency is
// imitated by starting each frame from background, a copy of the screen beneath the window. A
// frame begins with clear, is drawn on the surface and goes out with flush. The copy is taken by
// showWindow, tinted by paintBelow and rebuilt by moveShown, so windowX and windowY must match the
// window's real place, which moveWindow sees to. Failures in the constructor and in resize are
// thrown as string literals.
TransparentWindow::TransparentWindow(Display *display_, const Settings &settings)
    : display(display_), width(settings.width), height(settings.height),
      compositing(settings.compositing) {
    const Window root = DefaultRootWindow(display);
    int screen = DefaultScreen(display);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // Key and button events that nobody selects on this window stop here instead of passing up to
    // the root window.
    attributes.do_not_propagate_mask =
        KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask;
    unsigned long valueMask = CWOverrideRedirect | CWDontPropagate;
    int depth = CopyFromParent;
    Visual *visual = CopyFromParent;
    if (compositing) {
        int opcode, event, error;
        if (!XQueryExtension(display, "RENDER", &opcode, &event, &error) ||
            !XQueryExtension(display, "Composite", &opcode, &event, &error))
            throw "RENDER and/or Composite extension unavailable";
        XVisualInfo info;
        if (!XMatchVisualInfo(display, screen, 32, TrueColor, &info))
            throw "cannot find a visual supporting alpha transparency";
        colormap = XCreateColormap(display, root, info.visual, AllocNone);
        // A window whose depth differs from its parent's needs its own border pixel and a colormap
        // of its own visual, or the server answers BadMatch. Background pixel 0 is fully
        // transparent in this visual.
        attributes.background_pixel = 0;
        attributes.border_pixel = 0;
        attributes.colormap = colormap;
        valueMask |= CWBackPixel | CWBorderPixel | CWColormap;
        depth = 32;
        visual = info.visual;
    }

    try {
        window = XCreateWindow(display, root, 0, 0, width, height, 0, depth,
                               CopyFromParent, visual, valueMask, &attributes);
        if (!window)
            throw "cannot create window";

        if (compositing) {
            alphaPixmap = XCreatePixmap(display, window, width, height, 32);
            XRenderPictFormat *format = XRenderFindStandardFormat(display, PictStandardARGB32);
            if (alphaPixmap && format) {
                windowPicture = XRenderCreatePicture(display, window, format, 0, nullptr);
                pixmapPicture = XRenderCreatePicture(display, alphaPixmap, format, 0, nullptr);
            }
            if (!alphaPixmap || !windowPicture || !pixmapPicture)
                throw "cannot create transparency pixmap";
        }

        try {
            if (compositing)
                surface = new XSurface(width, height, display, visual, 32);
            else
                surface = new XSurface(width, height, display, DefaultVisual(display, screen),
                                       DefaultDepth(display, screen));
        } catch (...) {
            // Whatever XSurface throws leaves as a string literal, like the other errors here.
            throw "cannot create offscreen surface";
        }
        background = new (std::nothrow) unsigned char[surface->getSize()];
        if (!background)
            throw "cannot create offscreen surface";

        // One graphics context serves the window and alphaPixmap, which have the same depth and
        // screen.
        gc = XCreateGC(display, window, 0, nullptr);
        if (!gc)
            throw "cannot create graphics context";
    } catch (...) {
        // The destructor does not run when a constructor throws, so what was already made is freed
        // here.
        release();
        throw;
    }
}

TransparentWindow::~TransparentWindow() { release(); }

// Each handle is tested before it is freed and zeroed afterwards, so this works on a half-built
// window and may run twice. The shared image goes first, while the display is still there to
// detach it from.
void TransparentWindow::release() {
    shared.reset();
    delete surface;
    surface = nullptr;
    delete[] background;
    background = nullptr;
    if (windowPicture)
        XRenderFreePicture(display, windowPicture);
    if (pixmapPicture)
        XRenderFreePicture(display, pixmapPicture);
    if (alphaPixmap)
        XFreePixmap(display, alphaPixmap);
    windowPicture = pixmapPicture = alphaPixmap = 0;
    if (gc)
        XFreeGC(display, gc);
    gc = nullptr;
    if (window)
        XDestroyWindow(display, window);
    window = 0;
    if (colormap)
        XFreeColormap(display, colormap);
    colormap = 0;
}

bool TransparentWindow::processEvent(XEvent &) { return false; }

void TransparentWindow::compose() {
    if (!compositing)
        return;
    // The window already holds this frame; blending it over itself with Over
    // would turn an alpha of 128 into 192, so the frame replaces what is there.
    XRenderComposite(display, PictOpSrc, pixmapPicture, None, windowPicture, 0, 0, 0, 0, 0,
                     0, width, height);
}

// Mapping comes before reading. Without compositing the window was given no background, so the
// server leaves the old screen contents in it when it appears, and readBackground can take them
// from the window itself.
void TransparentWindow::showWindow() {
    XMapRaised(display, window);
    if (compositing)
        clear();
    else
        readBackground();
}

// Reads back only the part of the window that lies on the screen: asking
// for more is a BadMatch, which would end the daemon. The rest stays 0.
void TransparentWindow::readBackground() {
    int screen = DefaultScreen(display);
    const Rectangle onScreen =
        intersection({windowX, windowY, width, height},
                     {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
    // The surface may still hold an earlier frame, and a partial read would leave that in the
    // margins.
    if (onScreen != Rectangle{windowX, windowY, width, height})
        memset(surface->getData(), 0, surface->getSize());
    // With windowX at -30 and a width of 200, the read starts at column 30 of the window and is
    // 170 wide.
    if (!onScreen.empty())
        readRectangle(window, 0, 0, onScreen.x - windowX, onScreen.y - windowY, onScreen.width,
                      onScreen.height);
    memcpy(background, surface->getData(), surface->getSize());
    painted = false;
}

// Paint areas are in screen coordinates and are clipped to the window: with windowX at 100, an
// area from 90 that is 30 wide covers columns 0 to 19. Only background changes here; the colours
// reach the surface with the next clear.
void TransparentWindow::paintBelow(const std::vector<Paint> &paints) {
    if (compositing)
        return;
    const size_t bytes = size_t(surface->getSize());
    // The first call after a read saves the untouched copy, and later calls start again from it,
    // so that paints from an earlier call do not linger.
    if (!painted)
        asRead.assign(background, background + bytes);
    else
        memcpy(background, asRead.data(), bytes);
    painted = true;
    // The surface's layout over the background's bytes, for XPutPixel.
    XImage view = *surface->getImage();
    // Only the struct is copied, so the surface's own image keeps its data pointer.
    view.data = reinterpret_cast<char *>(background);
    for (const Paint &paint : paints) {
        const Rectangle part = intersection(
            {paint.area.x - windowX, paint.area.y - windowY, paint.area.width, paint.area.height},
            {0, 0, width, height});
        for (int y = part.y; y < part.y + part.height; ++y)
            for (int x = part.x; x < part.x + part.width; ++x)
                XPutPixel(&view, x, y, paint.pixel);
    }
}

// Rebuilds the copy of the screen for the new place while the window stays visible, then moves it.
// The surface is left holding the bare copy, so the caller has to draw and flush a frame
// afterwards.
void TransparentWindow::moveShown(int x, int y) {
    if (compositing) {
        moveWindow(x, y);
        return;
    }
    // The screen at the new place shows the window itself where the two
    // overlap; there the old copy holds what lies beneath.
    const int screen = DefaultScreen(display);
    const Rectangle old{windowX, windowY, width, height};
    const Rectangle moved{x, y, width, height};
    const Rectangle onScreen =
        intersection(moved, {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
    // A prepared read counts only if the server granted it and it was for this very place. It
    // needs no zeroed margins, because prepareMove asks only for places wholly on the screen.
    const bool readAhead = prepared && shared->finishRead() && preparedX == x && preparedY == y;
    prepared = false;
    if (readAhead) {
        copyImage(shared->getImage(), surface->getImage(), 0, 0);
    } else {
        if (onScreen != moved)
            memset(surface->getData(), 0, surface->getSize());
        if (!onScreen.empty())
            readRectangle(DefaultRootWindow(display), x, y, onScreen.x - x, onScreen.y - y,
                          onScreen.width, onScreen.height);
    }
    // The copy as read, without what paintBelow laid over it.
    const unsigned char *beneath = painted ? asRead.data() : background;
    const Rectangle kept = intersection(old, moved);
    if (!kept.empty()) {
        const XImage *image = surface->getImage();
        const int stride = image->bytes_per_line;
        const int bytes = image->bits_per_pixel / 8;
        // Each row is taken from its old column to its new one. Moving a window 200 wide from x
        // 100 to x 150 keeps 150 columns, copied from column 50 of the old copy to column 0 of the
        // surface.
        for (int row = kept.y; row < kept.y + kept.height; ++row)
            memcpy(surface->getData() + size_t(row - y) * stride + size_t(kept.x - x) * bytes,
                   beneath + size_t(row - old.y) * stride + size_t(kept.x - old.x) * bytes,
                   size_t(kept.width) * bytes);
    }
    memcpy(background, surface->getData(), surface->getSize());
    // The new copy carries no paint, so the next paintBelow must save it afresh instead of
    // restoring the one from the old place.
    painted = false;
    // The move comes last, since the steps above need the old windowX and windowY and a screen on
    // which the window has not yet moved.
    moveWindow(x, y);
}

// Does nothing until a whole-window read has created the shared image, or when the new place is
// partly off the screen, where the server would refuse the read. moveShown then reads for itself.
void TransparentWindow::prepareMove(int x, int y) {
    const int screen = DefaultScreen(display);
    if (compositing || !shared ||
        intersection({x, y, width, height},
                     {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)}) !=
            Rectangle{x, y, width, height})
        return;
    shared->startRead(DefaultRootWindow(display), x, y);
    // A flush before moveShown reuses the segment and so uses up this read; moveShown then finds
    // none pending and reads the screen again.
    prepared = true;
    preparedX = x;
    preparedY = y;
}

// The read-back is most of the cost of the first frame. XGetSubImage moves
// the pixels one XPutPixel at a time; shared memory spares the trip of every
// pixel through the connection, for the usual case of a window wholly on the
// screen.
void TransparentWindow::readRectangle(Drawable from, int fromX, int fromY, int x, int y, int w,
                                      int h) {
    XImage *target = surface->getImage();
    // The shared image has the window's size and is always filled whole, so a partial read cannot
    // use it.
    if (x == 0 && y == 0 && w == width && h == height) {
        if (!sharedTried) {
            // Set before the attempt, so that a server without shared memory is asked once for
            // each window size and not on every read.
            sharedTried = true;
            shared = SharedImage::create(display, surface->getVisual(), surface->getVisualDepth(),
                                         width, height);
        }
        if (shared && shared->read(from, fromX, fromY)) {
            copyImage(shared->getImage(), target, 0, 0);
            return;
        }
    }
    // fromX and fromY are where the window's corner lies in the drawable, while x and y are
    // offsets inside the window. Reading the root for a window at -30 asks for column -30 + 30 =
    // 0.
    XImage *read = XGetImage(display, from, fromX + x, fromY + y, w, h, AllPlanes, ZPixmap);
    if (!read)
        return;
    copyImage(read, target, x, y);
    XDestroyImage(read);
}

void TransparentWindow::resize(int newWidth, int newHeight) {
    if (newWidth == width && newHeight == height)
        return;
    try {
        surface->resize(newWidth, newHeight);
    } catch (...) {
        throw "cannot create offscreen surface";
    }
    // The replacements are made before the old buffers are freed, so that a failure here can still
    // return to the old size. The surface is resized first because getSize gives the byte count
    // for the new buffer.
    unsigned char *frame = new (std::nothrow) unsigned char[surface->getSize()];
    Pixmap pixmap = 0;
    Picture picture = 0;
    if (frame && compositing) {
        pixmap = XCreatePixmap(display, window, newWidth, newHeight, 32);
        XRenderPictFormat *format = XRenderFindStandardFormat(display, PictStandardARGB32);
        if (pixmap && format)
            picture = XRenderCreatePicture(display, pixmap, format, 0, nullptr);
    }
    if (!frame || (compositing && !picture)) {
        delete[] frame;
        if (pixmap)
            XFreePixmap(display, pixmap);
        // The surface must agree again with width, height and background, which have not changed
        // yet.
        surface->resize(width, height);
        throw frame ? "cannot create transparency pixmap" : "cannot create offscreen surface";
    }
    delete[] background;
    // The new buffer has no screen contents yet; readBackground fills it when the window is next
    // shown.
    background = frame;
    if (compositing) {
        // windowPicture stays, because it belongs to the window, which keeps its identity when
        // resized.
        XRenderFreePicture(display, pixmapPicture);
        XFreePixmap(display, alphaPixmap);
        alphaPixmap = pixmap;
        pixmapPicture = picture;
    }
    // The shared image and the copy of the screen were of the old size.
    shared.reset();
    sharedTried = false;
    asRead.clear();
    painted = false;
    XResizeWindow(display, window, unsigned(newWidth), unsigned(newHeight));
    width = newWidth;
    height = newHeight;
}

// The position is remembered because paintBelow, readBackground and moveShown convert between
// screen and window coordinates with it.
void TransparentWindow::moveWindow(int x, int y) {
    XMoveWindow(display, window, x, y);
    windowX = x;
    windowY = y;
}

void TransparentWindow::hideWindow() { XUnmapWindow(display, window); }

// Gives the next frame its starting point, wiping what was drawn before: transparent pixels, or
// the screen copy with any paint laid on it.
void TransparentWindow::clear() {
    if (compositing)
        memset(surface->getData(), 0, surface->getSize());
    else
        memcpy(surface->getData(), background, surface->getSize());
}

void TransparentWindow::flush() {
    XImage *image = surface->getImage();
    // The frame goes the way the screen came, through shared memory if it could.
    if (shared && !compositing)
        shared->put(window, gc, image);
    else
        XPutImage(display, window, gc, image, 0, 0, 0, 0, width, height);
    if (compositing) {
        // compose takes its source from this pixmap, so the frame has to be there first.
        XPutImage(display, alphaPixmap, gc, image, 0, 0, 0, 0, width, height);
        compose();
    }
}

}  // namespace Rondure
