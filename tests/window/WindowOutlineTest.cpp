// The outline's four sides: where they lie, how they stack, their colours, and going away.
#include <gtest/gtest.h>

#include "Connection.h"
#include "XServer.h"
#include "window/WindowOutline.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Rondure;
using namespace RondureTest;

namespace {

// The windows measured here are children of the root, so x and y are root coordinates. IsViewable
// also needs the ancestors mapped.
struct Geometry {
    int x, y, width, height;
    bool mapped;
};

Geometry geometryOf(Display *d, Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    return {a.x, a.y, a.width, a.height, a.map_state == IsViewable};
}

// An image of the root includes the windows covering it, so this is the colour seen on screen. The
// mask keeps the low 24 bits, which lets values compare as 0xRRGGBB.
uint32_t pixelAt(Display *d, int x, int y) {
    XImage *image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    const uint32_t value = uint32_t(XGetPixel(image, 0, 0)) & 0xffffff;
    XDestroyImage(image);
    return value;
}

// The root's children from the bottom up.
std::vector<Window> stacking(Display *d) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
    std::vector<Window> order(children, children + count);
    if (children)
        XFree(children);
    return order;
}

class Outline : public ::testing::Test {
protected:
    // A new window goes on top of its siblings, so creating other first puts menu above it. The
    // menu at 600,500 is clear of the outlined areas and hides no pixel read below.
    Outline() {
        // A window, and the menu stand-in above it.
        other = XCreateSimpleWindow(d, server.root(), 0, 0, 300, 300, 0, 0, 0x00ff00);
        menu = XCreateSimpleWindow(d, server.root(), 600, 500, 50, 50, 0, 0, 0);
        XMapWindow(d, other);
        XMapWindow(d, menu);
        XSync(d, False);
    }

    XServer server;
    Connection d;
    Window menu, other;
};

}  // namespace

TEST_F(Outline, SidesRunAlongTheAreaRightBelowTheMenu) {
    WindowOutline outline(d, 0xffffffff, 0xff000000, 4);
    outline.show({20, 30, 200, 100}, menu);
    XSync(d, False);
    // Top, bottom, left, right. The vertical sides fit between the horizontal ones, so no corner
    // is covered twice: they start at 30 + 4 = 34 and are 100 - 2 * 4 = 92 high. The far sides
    // start at 30 + 100 - 4 = 126 and 20 + 200 - 4 = 216.
    const Geometry expected[4] = {
        {20, 30, 200, 4, true}, {20, 126, 200, 4, true}, {20, 34, 4, 92, true}, {216, 34, 4, 92, true}};
    for (int i = 0; i < 4; ++i) {
        const Geometry g = geometryOf(d, outline.sides()[size_t(i)]);
        EXPECT_EQ(g.x, expected[i].x) << i;
        EXPECT_EQ(g.y, expected[i].y) << i;
        EXPECT_EQ(g.width, expected[i].width) << i;
        EXPECT_EQ(g.height, expected[i].height) << i;
        EXPECT_TRUE(g.mapped) << i;
    }
    const std::vector<Window> order = stacking(d);
    // An index in the bottom-up list, so a higher one is nearer the top.
    auto at = [&](Window w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    EXPECT_GT(at(outline.sides()[3]), at(other)) << "above the other windows";
    EXPECT_EQ(at(menu), at(outline.sides()[0]) + 1) << "right below the menu";

    // The edges in the plate's colour, the middle in the outline's, over
    // the green window below.
    const uint32_t across[4] = {0x000000, 0xffffff, 0xffffff, 0x000000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pixelAt(d, 100, 30 + i), across[i]) << "top, row " << i;
        EXPECT_EQ(pixelAt(d, 216 + i, 80), across[i]) << "right, column " << i;
    }
    EXPECT_EQ(pixelAt(d, 100, 80), 0x00ff00u) << "inside stays as it is";

    outline.hide();
    XSync(d, False);
    for (Window side : outline.sides())
        EXPECT_FALSE(geometryOf(d, side).mapped);
}

TEST_F(Outline, AnAreaTooThinForFourSidesGetsTwo) {
    WindowOutline outline(d, 0xffffffff, 0xff000000, 4);
    // The large area comes first so that the vertical sides are mapped and the thin area has to
    // unmap them. A height of 3 leaves nothing between the horizontal sides (3 - 2 * 4 is
    // negative), and X has no windows without a positive size. The top side shrinks from 4 to 3.
    outline.show({50, 50, 100, 100}, menu);
    outline.show({10, 10, 6, 3}, menu);
    XSync(d, False);
    const Geometry top = geometryOf(d, outline.sides()[0]);
    EXPECT_EQ(top.width, 6);
    EXPECT_EQ(top.height, 3);
    EXPECT_FALSE(geometryOf(d, outline.sides()[2]).mapped);
    EXPECT_FALSE(geometryOf(d, outline.sides()[3]).mapped);
    outline.show({50, 50, 100, 100}, menu);
    XSync(d, False);
    EXPECT_TRUE(geometryOf(d, outline.sides()[2]).mapped);
    EXPECT_TRUE(geometryOf(d, outline.sides()[3]).mapped);
    // An empty area works like hide().
    outline.show({0, 0, 0, 0}, menu);
    XSync(d, False);
    EXPECT_FALSE(outline.shown());
}
