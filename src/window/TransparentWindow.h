// The override-redirect window the ring is drawn in, transparent by compositing
// or by painting over a copy of the screen beneath it.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include "wm/Placement.h"

#include <memory>
#include <vector>

namespace Rondure {

class Settings;
class SharedImage;
class XSurface;

// Every frame is drawn into `surface` and put on the screen by flush(). The
// mode is fixed at construction by Settings::compositing: then the window has
// a 32-bit visual and a compositing manager blends it; otherwise showWindow()
// keeps a copy of the screen below the window and clear() starts each frame
// from it.
class TransparentWindow {
public:
    // Size and mode from the settings, which need not outlive the window.
    // Throws a message string when a resource cannot be made, or in
    // compositing mode when the server lacks RENDER, Composite or a 32-bit
    // TrueColor visual.
    TransparentWindow(Display *display, const Settings &settings);
    virtual ~TransparentWindow();
    TransparentWindow(const TransparentWindow &) = delete;
    TransparentWindow &operator=(const TransparentWindow &) = delete;

    virtual void update() {}
    virtual bool processEvent(XEvent &event);
    // Compositing mode: puts alphaPixmap on the window; nothing otherwise.
    virtual void compose();
    // Maps the window raised and prepares the surface for the first frame;
    // in background mode this reads back what the screen shows beneath it.
    virtual void showWindow();
    // Moves the window; the read-back takes the position from here instead
    // of asking the server for it.
    void moveWindow(int x, int y);
    // Gives the window and its frame another size (nothing when it has
    // it); between openings. Throws "cannot create offscreen surface" or
    // "cannot create transparency pixmap", keeping the old size.
    void resize(int width, int height);
    // Moves the window while it is shown. In background mode the copy of
    // the screen follows: read anew where the window was not, kept from the
    // old copy as read where it was; what paintBelow laid there is gone.
    void moveShown(int x, int y);
    // Starts reading the screen where moveShown(x, y) will put the window,
    // so that other work goes on meanwhile; for a place wholly on the
    // screen, in background mode.
    void prepareMove(int x, int y);
    virtual void hideWindow();
    // Fully transparent in compositing mode, else the saved background.
    virtual void clear();
    virtual void flush();

    // A rectangle of the screen and the pixel value (of the window's
    // visual) it holds.
    struct Paint {
        Rectangle area;
        unsigned long pixel;
    };
    // Background mode: the saved background becomes the screen as read at
    // showWindow with `paints` (root coordinates) laid over it, as windows
    // of the daemon's own below this one now show there; from the next
    // clear() on. Nothing in compositing mode, where they show through.
    void paintBelow(const std::vector<Paint> &paints);

    Window getWindow() const { return window; }
    XSurface *getSurface() const { return surface; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool isCompositing() const { return compositing; }

protected:
    Display *display;
    Window window = 0;
    int width;
    int height;
    XSurface *surface = nullptr;
    unsigned char *background = nullptr;
    GC gc = nullptr;
    Pixmap alphaPixmap = 0;
    Picture windowPicture = 0;
    Picture pixmapPicture = 0;

private:
    void release();
    void readBackground();
    // The part (x, y, w, h) of the window's area, read from `from` at
    // (fromX + x, fromY + y), into the surface.
    void readRectangle(Drawable from, int fromX, int fromY, int x, int y, int w, int h);

    // The background as read, while paintBelow has laid paints over it.
    std::vector<unsigned char> asRead;
    bool painted = false;
    // Made at the first read-back; stays null where memory cannot be shared.
    std::unique_ptr<SharedImage> shared;
    bool sharedTried = false;
    // What prepareMove started to read.
    bool prepared = false;
    int preparedX = 0;
    int preparedY = 0;

    bool compositing;
    int windowX = 0;  // where moveWindow put it; made at 0, 0
    int windowY = 0;
    Colormap colormap = 0;
};

}  // namespace Rondure
