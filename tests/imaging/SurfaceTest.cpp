// Size arithmetic, copies and X-backed surfaces.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <climits>
#include <cstring>

#include "XServer.h"
#include "imaging/ArgbSurface.h"
#include "imaging/Blender.h"
#include "imaging/XSurface.h"
#include "Pixels.h"

using namespace Rondure;

namespace {

// Checks how a surface computes its row layout and total size, that copies own their memory, and
// that an XSurface matches what an X server stores. The arithmetic tests need no display:
// calculateSize sets the numbers and allocateData provides the memory, in that order. The X tests
// start a server of a chosen depth, draw with a Blender into the surface memory, and read pixels
// back through a pixmap, so the layout, the channel masks and the XImage are tested together.
struct RowLayout {
    int width, depth;
    int bytesPerPixel, bytesPerLine, padding;
};

}  // namespace

TEST(SurfaceTest, RowLayoutFollowsDepth) {
    // Rows are filled up to a multiple of 4 bytes, and padding is the filler. Width 10 at depth 24
    // needs 30 bytes, so 32 with 2 of padding. Depths below 8 report 0 bytes per pixel, yet their
    // rows are still counted in whole bytes: 9 pixels of 1 bit take 2 bytes, padded to 4.
    const RowLayout cases[] = {
        {10, 32, 4, 40, 0}, {10, 24, 3, 32, 2}, {3, 16, 2, 8, 2}, {1, 24, 3, 4, 1}, {5, 8, 1, 8, 3},
        {9, 1, 0, 4, 2},    {3, 4, 0, 4, 2},    {0, 32, 4, 0, 0}, {7, 32, 4, 28, 0},
    };
    for (const RowLayout &c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " depth " << c.depth);
        Surface surface;
        surface.calculateSize(c.width, 7, c.depth);
        EXPECT_EQ(surface.getWidth(), c.width);
        EXPECT_EQ(surface.getHeight(), 7);
        EXPECT_EQ(surface.getDepth(), c.depth);
        EXPECT_EQ(surface.getBytesPerPixel(), c.bytesPerPixel);
        EXPECT_EQ(surface.getBytesPerLine(), c.bytesPerLine);
        EXPECT_EQ(surface.getPadding(), c.padding);
        EXPECT_EQ(surface.getSize(), c.bytesPerLine * 7);
        // Computing the size must not allocate anything.
        EXPECT_EQ(surface.getData(), nullptr);
    }
}

TEST(SurfaceTest, EmptyArgbSurfaceCanBeResized) {
    ArgbSurface surface(0, 0);
    EXPECT_EQ(surface.getSize(), 0);
    EXPECT_EQ(surface.getDepth(), 32);
    // Freeing a surface that holds no pixels has to be harmless, and the object must remain usable
    // for a new size.
    surface.freeData();
    surface.calculateSize(5, 3, 32);
    surface.allocateData();
    ASSERT_NE(surface.getData(), nullptr);
    EXPECT_EQ(surface.getBytesPerLine(), 20);
    EXPECT_EQ(surface.getPadding(), 0);
    std::memset(surface.getData(), 0x5A, surface.getSize());
    // The last pixel of the 5 x 3 surface, so the new memory is checked up to its end.
    EXPECT_EQ(ImagingTest::pixel(surface, 4, 2), 0x5A5A5A5Au);
}

// 240200 bytes a row times 60015 rows wraps an int to a small positive size,
// and two negative sides multiply to a positive one; such a surface must be
// refused, never allocated short.
TEST(SurfaceTest, SizesBeyondTheIntRangeAreRefused) {
    // 1 << 29 pixels of 4 bytes make 2147483648, just one more than an int can hold.
    const struct {
        int width, height;
    } cases[] = {{60050, 60015}, {1 << 29, 1}, {46341, 46341}, {INT_MAX, INT_MAX}, {-10, -10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Surface surface;
        surface.calculateSize(c.width, c.height, 32);
        // A negative size marks an impossible surface, and the constructor below must turn it into
        // an exception.
        EXPECT_LT(surface.getSize(), 0);
        try {
            ArgbSurface refused(c.width, c.height);
            ADD_FAILURE() << "allocated " << refused.getSize() << " bytes";
        } catch (const char *message) {
            EXPECT_STREQ(message, "cannot allocate surface memory !");
        }
    }
}

TEST(SurfaceTest, CopiesAreIndependent) {
    ArgbSurface source = ImagingTest::argb(2, 1, {0x11223344, 0x55667788});
    ArgbSurface copied(source);
    // Starts with another size, so the assignment has to replace the dimensions and the memory,
    // not only the pixels.
    ArgbSurface assigned(7, 7);
    assigned = source;
    Surface padded;
    // 3 pixels of 3 bytes make 9, padded to 12 a row, so two rows take 24 bytes, padding included.
    padded.calculateSize(3, 2, 24);
    padded.allocateData();
    for (int i = 0; i < padded.getSize(); ++i)
        padded.getData()[i] = static_cast<unsigned char>(i);
    Surface paddedCopy(padded);

    // Each copy is changed at a different place; memory shared with the source would show up in
    // the checks below.
    ImagingTest::setPixel(copied, 0, 0, 0);
    ImagingTest::setPixel(assigned, 1, 0, 0);
    paddedCopy.getData()[0] = 0xFF;
    EXPECT_EQ(ImagingTest::pixel(source, 0, 0), 0x11223344u);
    EXPECT_EQ(ImagingTest::pixel(source, 1, 0), 0x55667788u);
    EXPECT_EQ(ImagingTest::pixel(copied, 1, 0), 0x55667788u);
    EXPECT_EQ(assigned.getWidth(), 2);
    EXPECT_EQ(assigned.getHeight(), 1);
    EXPECT_EQ(ImagingTest::pixel(assigned, 0, 0), 0x11223344u);
    EXPECT_EQ(padded.getData()[0], 0);
    ASSERT_EQ(paddedCopy.getSize(), 24);
    EXPECT_EQ(paddedCopy.getPadding(), 3);
    // Starts at byte 1 because byte 0 was overwritten above. The padding bytes are compared too.
    EXPECT_EQ(std::memcmp(paddedCopy.getData() + 1, padded.getData() + 1, 23), 0);
}

namespace {

RondureTest::XServerOptions serverOfDepth(int depth) {
    RondureTest::XServerOptions options;
    options.depth = depth;
    options.width = 64;
    options.height = 64;
    return options;
}

// Sends the surface to a pixmap and reads pixel (x, y) back as the server stores it.
unsigned long roundTrip(Display *display, XSurface &surface, int x, int y) {
    const Window root = DefaultRootWindow(display);
    // The pixmap takes the depth of the visual, not the pixel size in memory: XPutImage demands
    // that image and drawable agree in depth, and a 24-bit visual may use 32-bit pixels.
    Pixmap pixmap = XCreatePixmap(display, root, surface.getWidth(), surface.getHeight(), surface.getVisualDepth());
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, surface.getImage(), 0, 0, 0, 0, surface.getWidth(), surface.getHeight());
    XImage *back = XGetImage(display, pixmap, 0, 0, surface.getWidth(), surface.getHeight(), AllPlanes, ZPixmap);
    const unsigned long value = XGetPixel(back, x, y);
    // Also frees the pixel data XGetImage allocated, so the value has to be read first. The
    // surface's own image is left alone.
    XDestroyImage(back);
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
    return value;
}

}  // namespace

TEST(XSurfaceTest, TwentyFourBitVisualUsesFourBytePixels) {
    RondureTest::XServer server(serverOfDepth(24));
    Display *display = server.display();
    XSurface surface(10, 5, display, DefaultVisual(display, 0), 24);
    EXPECT_EQ(surface.getDepth(), 32);
    EXPECT_EQ(surface.getBytesPerPixel(), 4);
    EXPECT_EQ(surface.getBytesPerLine(), 40);
    EXPECT_EQ(surface.getPadding(), 0);
    ASSERT_NE(surface.getImage(), nullptr);
    // The image points at the surface memory itself, so whatever the Blender draws can be sent
    // without copying.
    EXPECT_EQ(surface.getImage()->data, reinterpret_cast<char *>(surface.getData()));
    EXPECT_EQ(surface.getImage()->bytes_per_line, surface.getBytesPerLine());
    for (int i = 0; i < surface.getSize(); ++i)
        ASSERT_EQ(surface.getData()[i], 0) << "byte " << i;

    Blender blender(surface);
    blender.blend(ImagingTest::argb(1, 1, {0xFF336699}), 2, 3, 255);
    // An opaque pixel over zeroed memory arrives unchanged, but without its alpha byte, as a depth
    // of 24 keeps only the low 24 bits.
    EXPECT_EQ(roundTrip(display, surface, 2, 3), 0x336699u);
    EXPECT_EQ(roundTrip(display, surface, 3, 3), 0u);
}

TEST(XSurfaceTest, SixteenBitVisualUsesPaddedTwoBytePixels) {
    RondureTest::XServer server(serverOfDepth(16));
    Display *display = server.display();
    // The 16-bit layout is meaningful only if the server really started at that depth.
    ASSERT_EQ(DefaultDepth(display, 0), 16);
    XSurface surface(3, 4, display, DefaultVisual(display, 0), 16);
    EXPECT_EQ(surface.getDepth(), 16);
    EXPECT_EQ(surface.getBytesPerPixel(), 2);
    EXPECT_EQ(surface.getBytesPerLine(), 8);
    EXPECT_EQ(surface.getPadding(), 2);
    ASSERT_NE(surface.getImage(), nullptr);
    EXPECT_EQ(surface.getImage()->bytes_per_line, 8);

    Blender blender(surface);
    blender.blend(ImagingTest::argb(1, 1, {0xFFFFFFFF}), 0, 0, 255);
    blender.blend(ImagingTest::argb(1, 1, {0x80FFFFFF}), 2, 3, 255);
    // In a 5-6-5 layout 0xFFDF is red 31, green 62 and blue 31, so the lowest green bit stays
    // clear even for full white.
    EXPECT_EQ(roundTrip(display, surface, 0, 0), 0xFFDFu);
    // Half-transparent white over black gives red 16, green 32 and blue 16, about half of each
    // range. Pixel (2, 3) is the last one, so the row padding is tested as well.
    EXPECT_EQ(roundTrip(display, surface, 2, 3), 0x8410u);
    EXPECT_EQ(roundTrip(display, surface, 1, 0), 0u);
}

TEST(XSurfaceTest, DepthWithoutPixmapFormatIsUsedUnchanged) {
    RondureTest::XServer server(serverOfDepth(24));
    Display *display = server.display();
    XSurface surface(1, 1, display, DefaultVisual(display, 0), 24);
    // No pixmap format exists for depth 13, so the depth itself is returned, while 24 is looked up
    // and gives 32.
    EXPECT_EQ(surface.getBitsPerPixel(13), 13);
    EXPECT_EQ(surface.getBitsPerPixel(1), 1);
    EXPECT_EQ(surface.getBitsPerPixel(24), 32);
}
