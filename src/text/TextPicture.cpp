// Drawing short texts with Xft into an alpha-only pixmap and reading their coverage back.
#include "text/TextPicture.h"

#include <X11/Xft/Xft.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

namespace Rondure {

namespace {

// The largest edge of an X pixmap.
const int largestEdge = 32767;

// Xft takes FcChar8, an unsigned char, and is given each text's length in bytes, so no terminating
// zero is relied on.
const FcChar8 *bytes(const std::string &s) { return reinterpret_cast<const FcChar8 *>(s.data()); }

}  // namespace

std::vector<std::unique_ptr<ArgbSurface>> drawTextPictures(Display *display,
                                                           const std::string &family,
                                                           double pixelSize,
                                                           const std::vector<std::string> &texts,
                                                           uint32_t argb) {
    XftFont *font = XftFontOpen(display, DefaultScreen(display), XFT_FAMILY, XftTypeString,
                                family.c_str(), XFT_PIXEL_SIZE, XftTypeDouble, pixelSize,
                                XFT_WEIGHT, XftTypeInteger, XFT_WEIGHT_BOLD, nullptr);
    if (!font)
        throw "cannot open font";
    // Side by side with a blank column between, so no ink runs into the next.
    std::vector<XGlyphInfo> inks(texts.size());
    std::vector<int> lefts(texts.size());
    // Column 0 stays blank. Inks 10 and 7 wide start at columns 1 and 12, and the pixmap ends up
    // 20 wide.
    int width = 1;
    int height = 1;
    for (size_t i = 0; i < texts.size(); ++i) {
        XftTextExtentsUtf8(display, font, bytes(texts[i]), int(texts[i].size()), &inks[i]);
        lefts[i] = width;
        // Once the width has reached the limit, later texts start at that edge and come out with
        // width 0 below.
        width = std::min(largestEdge, width + inks[i].width + 1);
        // Two rows more than the tallest ink: row 0 stays blank and the ink starts at row 1.
        height = std::max(height, std::min(largestEdge, inks[i].height + 2));
    }

    const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), unsigned(width),
                                        unsigned(height), 8);
    XftDraw *draw = pixmap ? XftDrawCreateAlpha(display, pixmap, 8) : nullptr;
    if (!draw) {
        if (pixmap)
            XFreePixmap(display, pixmap);
        XftFontClose(display, font);
        throw "cannot open font";
    }
    // A new pixmap's contents are undefined, so it is cleared to zero coverage first. The GC is
    // made for the pixmap because a GC only fits drawables of its own depth.
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, gc, 0);
    XFillRectangle(display, pixmap, gc, 0, 0, unsigned(width), unsigned(height));
    XFreeGC(display, gc);
    // Drawn fully opaque, so the pixmap holds pure coverage; the alpha of `argb` is applied after
    // the reading back.
    XftColor opaque{};
    opaque.color.red = opaque.color.green = opaque.color.blue = opaque.color.alpha = 0xffff;
    // An ink's x and y lead from its top left corner to the text's origin, so adding them puts
    // that corner at (lefts[i], 1).
    for (size_t i = 0; i < texts.size(); ++i)
        XftDrawStringUtf8(draw, &opaque, font, lefts[i] + inks[i].x, 1 + inks[i].y,
                          bytes(texts[i]), int(texts[i].size()));
    XImage *image = XGetImage(display, pixmap, 0, 0, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    XftDrawDestroy(draw);
    XFreePixmap(display, pixmap);
    XftFontClose(display, font);
    // Tested only after the X resources are released, so this throw leaves none of them behind.
    // The image is a copy in client memory and outlives the pixmap.
    if (!image)
        throw "cannot open font";

    std::vector<std::unique_ptr<ArgbSurface>> pictures;
    const uint32_t colour = argb & 0xffffff;
    const uint32_t alpha = argb >> 24;
    for (size_t i = 0; i < texts.size(); ++i) {
        // Ink cut off by the pixmap's limit is cropped here, which keeps XGetPixel within the
        // image.
        const int w = std::max(0, std::min<int>(inks[i].width, width - lefts[i]));
        const int h = std::max(0, std::min<int>(inks[i].height, height - 1));
        auto picture = std::make_unique<ArgbSurface>(w, h);
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(picture->getData() +
                                                     size_t(y) * size_t(picture->getBytesPerLine()));
            for (int x = 0; x < w; ++x) {
                const uint32_t coverage = uint32_t(XGetPixel(image, lefts[i] + x, 1 + y)) & 0xff;
                // The colour is not multiplied by the alpha. Coverage 128 at alpha 128 gives 128 *
                // 128 / 255 = 64 in the top byte.
                row[x] = (coverage * alpha / 255) << 24 | colour;
            }
        }
        pictures.push_back(std::move(picture));
    }
    XDestroyImage(image);
    return pictures;
}

}  // namespace Rondure
