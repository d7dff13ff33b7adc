// The window's own icon: choosing among its images, refusing malformed lists, and the bounded read from real clients.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ClientWindow.h"
#include "XServer.h"
#include "icons/WindowIcon.h"
#include "wm/XConnection.h"

using namespace Rondure;
using namespace RondureTest;

namespace {

using Items = std::vector<unsigned long>;

// One image of one colour; `pixels` fewer than width * height makes it lie.
Items image(uint64_t width, uint64_t height, uint32_t argb, uint64_t pixels = UINT64_MAX) {
    // The default UINT64_MAX stands for "as many as the header says"; another count is taken
    // literally, so image(32, 32, medium, 100) is 102 items whose header promises 1024 pixels.
    Items items{static_cast<unsigned long>(width), static_cast<unsigned long>(height)};
    items.insert(items.end(), pixels == UINT64_MAX ? width * height : pixels, argb);
    return items;
}

// Lists are images laid end to end: width, height, then the pixels. Appending builds such a list
// without a separator, so threeSizes has 258 + 1026 + 2306 = 3590 items.
Items operator+(Items a, const Items &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Puts blue, green, red and alpha bytes together as 0xAARRGGBB, whatever the byte order of the
// host. Alpha is widened to unsigned before its shift, because 0x80 and above would reach the sign
// bit of an int.
uint32_t pixelAt(const ArgbSurface &surface, int x, int y) {
    const unsigned char *p = surface.getData() + y * surface.getBytesPerLine() + x * 4;
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// Each test image has its own colour, so the first pixel tells which was chosen.
constexpr uint32_t small = 0xFF000010, medium = 0xFF000020, large = 0xFF000030, odd = 0xFF0000EE;

const Items threeSizes = image(16, 16, small) + image(32, 32, medium) + image(48, 48, large);

}  // namespace

TEST(WindowIcon, ChoosesTheSmallestLargeEnoughElseTheLargest) {
    struct Case {
        const char *name;
        Items items;
        int size;
        uint32_t chosen;
    } cases[] = {
        {"exact", threeSizes, 32, medium},
        {"between sizes", threeSizes, 24, medium},
        {"below all", threeSizes, 8, small},
        {"above all", threeSizes, 64, large},
        {"no size", threeSizes, 0, small},
        {"largest first", image(48, 48, large) + image(32, 32, medium) + image(16, 16, small), 24, medium},
        {"larger side counts", image(40, 20, odd) + image(32, 32, medium), 36, odd},
        {"equal sides: the first", image(32, 32, medium) + image(32, 32, odd), 32, medium},
        {"too large is passed over", image(2000, 1, odd) + image(16, 16, small), 2000, small},
        {"cannot be larger than 1024", image(1025, 1, odd) + image(1024, 1, medium), 2000, medium},
    };
    // Size is judged by the larger side: for 36, the 40 x 20 image is large enough and the 32 x 32
    // one is not. A size of 0 makes every image large enough, so the smallest wins. An image with
    // a side above 1024 is stepped over by its own pixel count, and the search goes on behind it.
    for (const Case &c : cases) {
        auto chosen = chooseWindowIcon(c.items.data(), c.items.size(), c.size);
        // The next check dereferences the result, so an empty one has to end the test here.
        ASSERT_TRUE(chosen) << c.name;
        EXPECT_EQ(pixelAt(*chosen, 0, 0), c.chosen) << c.name;
    }
}

TEST(WindowIcon, MalformedListsGiveNothing) {
    // The first image takes 258 items and is good; the second header asks for 1024 pixels and
    // finds 100. The same list is refused below as a complete one and accepted as a cut one.
    const Items truncated = image(16, 16, small) + image(32, 32, medium, 100);
    struct Case {
        const char *name;
        Items items;
    } cases[] = {
        {"empty", {}},
        {"only too large", image(2000, 1, odd)},
        {"truncated", truncated},
        {"claims fewer pixels than follow", image(2, 2, small, 5)},
        {"claims more pixels than follow", image(4, 4, small, 4)},
        {"an item left over", image(16, 16, small) + Items{7}},
        {"0 x 0", image(0, 0, small)},
        {"0 x 0 after a good one", image(16, 16, small) + image(0, 0, small)},
        {"zero height", image(16, 0, small) + image(16, 16, small)},
        {"sizes whose product wraps 32 bits", Items{0x10000, 0x10000, small, small}},
        {"largest sizes", Items{0xFFFFFFFF, 0xFFFFFFFF, small, small}},
        {"huge width", Items{0xFFFFFFFF, 1, small} + image(16, 16, small)},
    };
    // One bad entry spoils the whole list, even behind a good image. With 2 x 2 and five pixels,
    // the fifth pixel becomes the width of a next image that has no height. 0x10000 x 0x10000 is
    // 2^32, which is 0 in 32 bits and would pass for an image without pixels, so the product needs
    // 64 bits.
    for (const Case &c : cases)
        EXPECT_FALSE(chooseWindowIcon(c.items.data(), c.items.size(), 32)) << c.name;
    EXPECT_FALSE(chooseWindowIcon(nullptr, 0, 32));

    // Cut off by the reader's bound, the list is only a start: what stands
    // before the cut is good.
    const Items cut[] = {truncated, image(16, 16, small) + Items{48}};
    // The second list ends in a lone 48, a width whose height was cut away. Passing false for the
    // last argument is what makes such an end acceptable; with the default, both lists give
    // nothing.
    for (const Items &items : cut) {
        auto chosen = chooseWindowIcon(items.data(), items.size(), 32, false);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->getWidth(), 16);
        EXPECT_EQ(pixelAt(*chosen, 0, 0), small);
    }
}

// Pixels are straight ARGB; Xlib's sign-extended items keep their 32 bits.
TEST(WindowIcon, PixelsKeepTheirValueAndPlace) {
    // A 3 x 2 image of six different pixels, so a swapped row, column or channel shows up. Where
    // long has 64 bits, the upper half of an item has to be dropped: 0xFFFFFFFF80FF0000 is the
    // pixel 0x80FF0000.
    const Items items{3, 2,
                      0xFFFFFFFF80FF0000ul, 0x00000000ul, 0x7F00FF00ul,
                      0x010000FFul, 0xFFFFFFFFFFFFFFFFul, 0x12345678ul};
    auto chosen = chooseWindowIcon(items.data(), items.size(), 3);
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->getWidth(), 3);
    ASSERT_EQ(chosen->getHeight(), 2);
    const uint32_t expected[] = {0x80FF0000, 0x00000000, 0x7F00FF00, 0x010000FF, 0xFFFFFFFF, 0x12345678};
    // Pixels run row by row from the top: i = 4 is column 1 of row 1.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pixelAt(*chosen, i % 3, i / 3), expected[i]) << i;
}

TEST(WindowIcon, ReadFromClientWindows) {
    XServer server;
    Display *d = server.display();
    struct Case {
        const char *name;
        Items icon;
        uint32_t chosen;  // 0: nothing
    } cases[] = {
        {"several sizes", threeSizes, medium},
        {"translucent pixels", image(32, 32, 0x80FF8040), 0x80FF8040},
        {"truncated", image(16, 16, small) + image(32, 32, medium, 100), 0},
        {"lying about its size", image(64, 64, medium, 16 * 16), 0},
        {"0 x 0", image(0, 0, small), 0},
        {"none", {}, 0},
    };
    for (const Case &c : cases) {
        ClientOptions options;
        options.icon = c.icon;
        options.waitManaged = false;
        ClientWindow client(options);
        auto icon = readWindowIcon(d, client.id(), 32);
        // 0 can mean "nothing" because no case expects a wholly transparent black pixel.
        if (!c.chosen) {
            EXPECT_FALSE(icon) << c.name;
            continue;
        }
        ASSERT_TRUE(icon) << c.name;
        EXPECT_EQ(icon->getWidth(), 32) << c.name;
        // Looks at the last pixel, not the first, so a read that stops early or steps wrongly from
        // row to row is noticed too.
        EXPECT_EQ(pixelAt(*icon, 31, 31), c.chosen) << c.name;
    }

    // Another type or format is not an icon.
    ClientOptions options;
    options.waitManaged = false;
    ClientWindow client(options);
    const Items items = image(16, 16, small);
    Display *own = client.display();
    const Atom name = XInternAtom(own, "_NET_WM_ICON", False);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, which is why
    // Items holds unsigned long. The items are a good 16 x 16 image, so the type alone is the
    // reason for refusing it.
    XChangeProperty(own, client.id(), name, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(items.data()), int(items.size()));
    // The change has to reach the server before the reader asks for the property, or the check
    // would see the older state.
    XSync(own, False);
    EXPECT_FALSE(readWindowIcon(d, client.id(), 16));
    // 258 halves of value 16 read as a 16 x 16 header and its 256 pixels, so count and type fit
    // and just the format is wrong.
    const std::vector<short> halves(2 + 256, 16);
    XChangeProperty(own, client.id(), name, XA_CARDINAL, 16, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(halves.data()), int(halves.size()));
    XSync(own, False);
    EXPECT_FALSE(readWindowIcon(d, client.id(), 16));

    // A window that is gone gives nothing, and the error it draws does not
    // end the process.
    const Window gone = client.id();
    client.destroy();
    Rondure::XErrorHandler::install();
    // EXPECT and not ASSERT: the test goes on after a failure and still reaches
    // useStrictXErrors(), so the handler installed for this read does not stay in place for later
    // tests.
    EXPECT_FALSE(readWindowIcon(d, gone, 16));
    useStrictXErrors();
}

// A property longer than the bound is read only up to it: the images that
// fit are used, the one cut off is not.
TEST(WindowIcon, LongPropertiesAreReadUpToTheBound) {
    XServer server;
    ClientOptions options;
    options.icon = image(16, 16, small) + image(1200, 1200, large);
    options.waitManaged = false;
    ClientWindow client(options);
    // Guards the test itself: the list has 258 + 1,440,002 items, and if the bound were raised
    // past that, nothing would be cut off and the checks below would lose their meaning.
    ASSERT_GT(options.icon.size(), static_cast<size_t>(WindowIconProperty::maximumItems));

    WindowIconProperty property(server.display(), client.id());
    EXPECT_EQ(property.count(), static_cast<size_t>(WindowIconProperty::maximumItems));
    EXPECT_FALSE(property.complete());
    // The cut list is usable because the reader knows it is incomplete. 1024 is far above 16, yet
    // the small image is returned, as the largest of those that arrived whole.
    auto icon = readWindowIcon(server.display(), client.id(), 1024);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->getWidth(), 16);
    EXPECT_EQ(pixelAt(*icon, 0, 0), small);

    // A 1024 x 1024 image with its smaller companions fits whole.
    const Items full = image(1024, 1024, large) + image(256, 256, medium) + image(16, 16, small);
    XChangeProperty(client.display(), client.id(), XInternAtom(client.display(), "_NET_WM_ICON", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(full.data()),
                    int(full.size()));
    XSync(client.display(), False);
    WindowIconProperty whole(server.display(), client.id());
    EXPECT_TRUE(whole.complete());
    EXPECT_EQ(whole.count(), full.size());
    // No image reaches 2048, so the largest is chosen; its last pixel shows that the data was read
    // to the end of that image.
    auto largest = readWindowIcon(server.display(), client.id(), 2048);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->getWidth(), 1024);
    EXPECT_EQ(pixelAt(*largest, 1023, 1023), large);
}
