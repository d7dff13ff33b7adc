// The icon a window publishes itself (_NET_WM_ICON): a bounded read and the choice of one image.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <memory>

#include "imaging/ArgbSurface.h"

namespace Rondure {

// The property is a run of images, each its width, its height and then
// width * height pixels 0xAARRGGBB (straight alpha), row by row. Xlib hands
// each 32-bit item back in an unsigned long, which may carry its sign.

// Images wider or higher than this are passed over.
constexpr unsigned long maximumWindowIconSize = 1024;

// Picks the smallest image whose larger side is at least `size`, else the
// largest one; of equal sides the first. Null when there is no usable image
// or anything is malformed: fewer items than an image claims, items left
// over, a zero width or height. With `complete` false the items are only
// the start of a longer property, so an image cut off at the end is not
// counted against it: the images before it are used.
std::unique_ptr<ArgbSurface> chooseWindowIcon(const unsigned long *items, std::size_t count, int size,
                                              bool complete = true);

// One read of a window's _NET_WM_ICON, of at most maximumItems items.
class WindowIconProperty {
public:
    // Room for a 1024 x 1024 image and the smaller ones usually beside it
    // (a series of halving sizes adds a third).
    static constexpr long maximumItems = 2 + 1024 * 1024 + 1024 * 1024 / 3 + 64;

    // Finds no items when the window has no such property, has it with
    // another type or format, or is gone.
    WindowIconProperty(Display *display, Window window);
    virtual ~WindowIconProperty();
    WindowIconProperty(const WindowIconProperty &) = delete;
    WindowIconProperty &operator=(const WindowIconProperty &) = delete;

    const unsigned long *items() const { return data; }
    std::size_t count() const { return itemCount; }
    // False when the property is longer than what was read.
    bool complete() const { return whole; }

private:
    unsigned long *data = nullptr;
    std::size_t itemCount = 0;
    bool whole = true;
};

// Both of the above: the window's own image for `size`, or null.
std::unique_ptr<ArgbSurface> readWindowIcon(Display *display, Window window, int size);

}  // namespace Rondure
