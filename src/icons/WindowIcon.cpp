// Reading _NET_WM_ICON of other clients, which is outside input: every length is checked first.
#include "icons/WindowIcon.h"

#include "wm/WindowManager.h"

#include <X11/Xatom.h>

#include <cstdint>

namespace Rondure {

namespace {

uint32_t item(const unsigned long *items, std::size_t at) {
    // Drops the upper half of a 64-bit long, so a sign-extended 0xFFFFFFFFFF336699 reads as
    // 0xFF336699.
    return static_cast<uint32_t>(items[at] & 0xFFFFFFFFul);
}

}  // namespace

std::unique_ptr<ArgbSurface> chooseWindowIcon(const unsigned long *items, std::size_t count, int size,
                                              bool complete) {
    if (!items)
        return nullptr;
    // A size of 0 or less is taken as 1, which picks the smallest image.
    const uint64_t wanted = size > 0 ? static_cast<uint64_t>(size) : 1;
    // `count` stands for "none yet", as no image can start there.
    std::size_t best = count;  // offset of the chosen image's width
    uint64_t bestSide = 0;
    for (std::size_t at = 0; at < count;) {
        if (count - at < 2) {
            if (complete)
                return nullptr;
            break;
        }
        const uint64_t width = item(items, at), height = item(items, at + 1);
        if (width == 0 || height == 0)
            return nullptr;
        // Both factors are below 2^32, so the product cannot wrap.
        const uint64_t pixels = width * height;
        // Compared with what is left rather than added to `at`, so a huge claim cannot overflow.
        // The loop has made sure that two items remain.
        if (pixels > count - at - 2) {
            if (complete)
                return nullptr;
            break;
        }
        if (width <= maximumWindowIconSize && height <= maximumWindowIconSize) {
            const uint64_t side = width > height ? width : height;
            // For sides 16, 32, 48 and 64 with 24 wanted, 16 is taken first, 32 replaces it, and
            // 48 and 64 are no smaller. The strict comparisons keep the first of equals.
            const bool better = best == count ||
                                (bestSide >= wanted ? side >= wanted && side < bestSide : side > bestSide);
            if (better) {
                best = at;
                bestSide = side;
            }
        }
        // Images too large to use are stepped over as well, after the same length check.
        at += 2 + static_cast<std::size_t>(pixels);
    }
    if (best == count)
        return nullptr;

    // Both are at most 1024 here, so they fit an int.
    const int width = static_cast<int>(item(items, best)), height = static_cast<int>(item(items, best + 1));
    std::unique_ptr<ArgbSurface> surface(new ArgbSurface(width, height));
    const unsigned long *in = items + best + 2;
    for (int y = 0; y < height; ++y) {
        unsigned char *out = surface->getData() + static_cast<long>(y) * surface->getBytesPerLine();
        for (int x = 0; x < width; ++x, ++in, out += 4) {
            const uint32_t argb = static_cast<uint32_t>(*in & 0xFFFFFFFFul);
            // Written byte by byte as blue, green, red, alpha, whatever the byte order of the
            // machine.
            out[0] = argb & 0xFF;
            out[1] = (argb >> 8) & 0xFF;
            out[2] = (argb >> 16) & 0xFF;
            out[3] = argb >> 24;
        }
    }
    return surface;
}

WindowIconProperty::WindowIconProperty(Display *display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *result = nullptr;
    const int status =
        XGetWindowProperty(display, window, WindowManager::getAtom(display, "_NET_WM_ICON"), 0, maximumItems,
                           False, XA_CARDINAL, &type, &format, &count, &remaining, &result);
    // A reply of another type or format may still carry a buffer, which is freed below; a matching
    // one is kept until the destructor.
    if (status == Success && type == XA_CARDINAL && format == 32 && result) {
        data = reinterpret_cast<unsigned long *>(result);
        itemCount = count;
        whole = remaining == 0;
    } else if (result) {
        XFree(result);
    }
}

WindowIconProperty::~WindowIconProperty() {
    if (data)
        XFree(data);
}

std::unique_ptr<ArgbSurface> readWindowIcon(Display *display, Window window, int size) {
    // Must outlive the choice, which copies the pixels out of Xlib's buffer.
    WindowIconProperty property(display, window);
    return chooseWindowIcon(property.items(), property.count(), size, property.complete());
}

}  // namespace Rondure
