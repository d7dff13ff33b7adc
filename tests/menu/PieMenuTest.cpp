// The ring drawn into a real X-backed frame on a private server: the selected
// icon is the largest and follows the pointer, indicators mark items with
// windows, the dead zone and centre action, opacities, key-opened turns, the
// restarted animations, and frames that allocate nothing.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "imaging/XSurface.h"
#include "menu/MenuStore.h"
#include "menu/PieMenu.h"
#include "wm/WindowModel.h"

#include "AllocationCounter.h"
#include "Connection.h"
#include "PngFixture.h"
#include "TempDir.h"
#include "XServer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Rondure;
using RondureTest::TempDir;

namespace {

const double pi = M_PI;
// Opaque icon colours, none of them white or a half of another.
const uint32_t colours[8] = {0xe01010, 0x10e010, 0x1010e0, 0xe0e010, 0xe010e0, 0x10e0e0, 0x905020, 0x2090c0};
const uint32_t white = 0xffffff;

// An empty box has its minimum far above its maximum, so the first pixel sets all four edges and a
// loop over an empty box runs zero times. width() checks count because the subtraction would
// otherwise give a large negative number.
struct Box {
    int count = 0;
    int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
    int width() const { return count ? maxX - minX + 1 : 0; }
};

// A test calls configure(), then make() on the menu, then clear() and draw() with a pointer
// position, and reads the result back from the surface's memory as boxes of colour. The frame is
// 256 pixels square with its centre at (128, 128), which the helpers rely on. Since each icon has
// one colour of its own, the extent of that colour gives the icon's size and place without asking
// the menu.
class PieMenuDrawing : public ::testing::Test {
protected:
    // Eight launchers c0 .. c7 with solid icons large enough to be only ever
    // scaled down, which keeps their colours exact, and with `mark` a white
    // indicator; `extra` adds configuration lines.
    void configure(const std::string &extra = "", bool mark = true) {
        // The menu was built on the store and the surface, so it goes before them. This matters
        // when a test configures more than once, as the dead zone test does for each of its cases.
        menu_.reset();
        surface.reset();
        store.reset();
        const std::string icons = dir.file("icons");
        // On a second configure() the directory exists already and the call fails, which is
        // ignored; the icons are then written over the old ones.
        mkdir(icons.c_str(), 0755);
        std::string menu = "menu\n";
        for (int i = 0; i < 8; ++i) {
            const std::string name = "c" + std::to_string(i);
            RondureTest::writePng(icons + "/" + name + ".png", i % 2 ? 128 : 96, i % 2 ? 128 : 96,
                                  0xff000000 | colours[i]);
            menu += "icon " + name + "\n";
        }
        menu += "end\n";
        RondureTest::writePng(dir.file("mark.png"), 30, 30, 0xff000000 | white);
        const std::string indicator = mark ? "active-indicator " + dir.file("mark.png") + "\n" : "";
        // The extra lines stand before the menu block, so they are read as settings and not as
        // entries between "menu" and "end".
        settings.configurationFile = dir.write("rondurerc", "path " + icons + "\n" + indicator + extra + menu);
        settings.load(display);
        store = std::make_unique<MenuStore>(settings);
        const int screen = DefaultScreen(display.get());
        surface.reset(new XSurface(256, 256, display, DefaultVisual(display.get(), screen),
                                   DefaultDepth(display.get(), screen)));
        menu_.reset(new PieMenu(display, settings, *store, windows, *surface));
    }

    // Copies the pointers in ring order, so that a test can index them: in the unturned ring of
    // eight, item i lies at the angle i * pi / 4. It reads menu_->items, so make() has to succeed
    // first.
    std::vector<MenuItem *> items() const { return {menu_->items->begin(), menu_->items->end()}; }

    // Gives items 1, 3 and 4 an open window.
    void giveWindows() {
        auto list = items();
        // The list must hold at least five items. The ids are made up, 0x400001 for item 1 for
        // instance, and no such window is created on the server here.
        for (int i : {1, 3, 4}) {
            WindowInfo info;
            info.window = 0x400000 + i;
            list[i]->addWindow(info);
        }
    }

    // Zeroes the whole frame, so that what the next boxes() or blank() sees was put there by the
    // draws that follow.
    void clear() { std::memset(surface->getData(), 0, surface->getSize()); }

    // Steps by the surface's own line length, as a row may be longer than 256 * 4 bytes. The top
    // byte is masked off, leaving a colour that compares with the table. Coordinates are not
    // checked, so callers must stay inside the frame.
    uint32_t pixel(int x, int y) const {
        uint32_t word;
        std::memcpy(&word, surface->getData() + y * surface->getBytesPerLine() + x * 4, 4);
        return word & 0xffffff;
    }

    // Scaling truncates its averages, so a drawn colour may lie a little below the file's.
    static bool near(uint32_t drawn, uint32_t colour) {
        // Compares channel by channel, in both directions: 0xe0 drawn as 0xd8 still matches, 0xd7
        // does not. A single difference of the whole words would weigh red far more than blue.
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((drawn >> shift) & 0xff) - int((colour >> shift) & 0xff)) > 8)
                return false;
        return true;
    }

    // Where each colour of `palette` lies in the frame.
    std::map<uint32_t, Box> boxes(const std::vector<uint32_t> &palette) const {
        // A colour without a single matching pixel gets no entry, so count() tells whether it was
        // drawn at all. Indexing the result with [] adds an empty box, so tests that use count()
        // for a colour do so before indexing it.
        std::map<uint32_t, Box> found;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                for (uint32_t colour : palette)
                    if (near(pixel(x, y), colour)) {
                        Box &b = found[colour];
                        ++b.count;
                        b.minX = std::min(b.minX, x);
                        b.minY = std::min(b.minY, y);
                        b.maxX = std::max(b.maxX, x);
                        b.maxY = std::max(b.maxY, y);
                        // A pixel counts for the first palette colour it matches and for no other,
                        // which keeps the counts of different colours disjoint.
                        break;
                    }
        return found;
    }
    std::map<uint32_t, Box> boxes() const {
        std::vector<uint32_t> palette(colours, colours + 8);
        palette.push_back(white);
        return boxes(palette);
    }

    // Both edges of the box are inclusive, as boxes() stores the outermost matching pixels
    // themselves. Each match adds one, since near() converts to 0 or 1.
    int countInside(const Box &b, uint32_t colour) const {
        int n = 0;
        for (int y = b.minY; y <= b.maxY; ++y)
            for (int x = b.minX; x <= b.maxX; ++x)
                n += near(pixel(x, y), colour);
        return n;
    }

    bool blank() const {
        for (int i = 0; i < surface->getSize(); ++i)
            if (surface->getData()[i])
                return false;
        return true;
    }

    // A pointer `distance` pixels from the centre at `angle`.
    static std::pair<int, int> at(double angle, double distance) {
        // Screen rows grow downwards, so growing angles run clockwise from the right. For pi / 4
        // and 80 the offset is 56.57, rounded to 57, which gives (185, 185).
        return {128 + int(std::lround(distance * std::cos(angle))), 128 + int(std::lround(distance * std::sin(angle)))};
    }

    // Members are built in this order and destroyed in reverse: the server has to run before the
    // connection is opened, and the menu goes before the surface, the store and the connection it
    // was given.
    RondureTest::XServer server;
    TempDir dir;
    RondureTest::Connection display;
    QueriedWindows windows{display};
    Settings settings;
    std::unique_ptr<MenuStore> store;
    std::unique_ptr<XSurface> surface;
    std::unique_ptr<PieMenu> menu_;
};

}  // namespace

TEST_F(PieMenuDrawing, TheSelectedIconIsTheLargestAndFollowsThePointer) {
    // With this setting a single draw() already shows the sizes expected below. Without it the
    // ring opens over several frames, as the test of the opening shows.
    configure("start-radius 1\n");
    ASSERT_TRUE(menu_->make(""));
    giveWindows();
    auto list = items();
    ASSERT_EQ(list.size(), 8u);
    for (int target = 0; target < 8; ++target) {
        // The pointer is 80 pixels out, well beyond the 45 pixels where choosing begins, and
        // points exactly along the item's angle.
        auto [x, y] = at(target * pi / 4, 80);
        clear();
        menu_->draw(x, y);
        EXPECT_EQ(menu_->selectedItem, list[target]) << "pointer at item " << target;
        auto found = boxes();
        const int largest = found[colours[target]].width();
        if (target % 2 == 0) {
            EXPECT_EQ(largest, 72) << target;
        }
        for (int i = 0; i < 8; ++i) {
            const Box &b = found[colours[i]];
            // Has to stop the test here: the corners of an empty box lie outside the frame, and
            // pixel() below would read beyond the surface.
            ASSERT_GT(b.count, 0) << "item " << i << " with the pointer at " << target;
            if (i != target) {
                EXPECT_LT(b.width(), largest) << "item " << i << " with the pointer at " << target;
            }
            // The mark covers the lower right third of items with windows only.
            const bool marked = i == 1 || i == 3 || i == 4;
            // The mark hides a corner of the icon, but the rest of the right and bottom edges
            // keeps its colour, so the box still spans the whole icon. Item 4 under the pointer is
            // 72 wide, so t is 24 and 576 white pixels are expected.
            const int t = b.width() / 3;
            EXPECT_EQ(countInside(b, white), marked ? t * t : 0) << "item " << i << " with the pointer at " << target;
            EXPECT_TRUE(near(pixel(b.maxX, b.maxY), marked ? white : colours[i])) << "item " << i;
            EXPECT_TRUE(near(pixel(b.minX, b.minY), colours[i])) << "item " << i;
        }
        // The total over the frame equals the three marks together, which rules out white drawn
        // outside the icons.
        EXPECT_EQ(found[white].count, [&] {
            int sum = 0;
            for (int i : {1, 3, 4})
                sum += (found[colours[i]].width() / 3) * (found[colours[i]].width() / 3);
            return sum;
        }());
    }
}

TEST_F(PieMenuDrawing, WithoutAnIndicatorImageTheIconMarksItself) {
    configure("start-radius 1\n", false);
    ASSERT_EQ(settings.activeIndicator.image, nullptr);
    ASSERT_TRUE(menu_->make(""));
    giveWindows();
    // Item 1 gets a left half and a right half, so that its shrunk copy shows.
    const uint32_t left = 0x20c020, right = 0xc02020;
    ArgbSurface halves(96, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const uint32_t word = 0xff000000 | (x < 48 ? left : right);
            std::memcpy(halves.getData() + (y * 96 + x) * 4, &word, 4);
        }
    // Both halves replace the item's solid colour, so the palette searched below is made of left
    // and right instead of the table's colours.
    items()[1]->icon->setSurface(halves);
    clear();
    auto [x, y] = at(pi / 4, 80);
    menu_->draw(x, y);
    auto found = boxes({left, right, white});
    EXPECT_EQ(found.count(white), 0u);
    const Box &a = found[left];
    const Box &b = found[right];
    // The icon is drawn 72 wide, from the first left column to the last right one. The other two
    // edges are of no use here, because the mark puts left-coloured pixels into the right half and
    // so widens that box.
    ASSERT_EQ(a.minX + 72, b.maxX + 1);
    // The mark's left half, 12 x 24 pixels, lies in the icon's right half at the bottom.
    int leftInRight = 0;
    for (int row = b.minY; row <= b.maxY; ++row)
        for (int column = b.minX; column <= b.maxX; ++column)
            leftInRight += near(pixel(column, row), left);
    EXPECT_EQ(leftInRight, 12 * 24);
    // The mark is 24 pixels square and its right half takes the last 12 columns, so 12 columns in
    // from the edge is the last column of its left half. Going up 24 rows from the bottom leaves
    // the mark and meets the icon's own colour again.
    EXPECT_TRUE(near(pixel(b.maxX - 12, b.maxY), left));
    EXPECT_TRUE(near(pixel(b.maxX - 12, b.maxY - 24), right));
}

TEST_F(PieMenuDrawing, TheDeadZoneChoosesNothingUnlessTheCentreActionIsNearestIcon) {
    // The offset is from the centre, and chosen is an item's index or -1 for none. The cases pin
    // the edge at 45 pixels: (27, 36) is exactly 45 away and at about 53 degrees, nearest to item
    // 1 at 45 degrees, while (30, 30) is only 42.4 away.
    struct Case { const char *centre; int dx, dy; int chosen; };
    for (const Case &c : {Case{"Disappear", 0, 0, -1}, Case{"NearestIcon", 0, 0, 0},
                          Case{"Disappear", 45, 0, 0}, Case{"Disappear", 44, 0, -1},
                          Case{"Ignore", 27, 36, 1}, Case{"Ignore", 30, 30, -1}}) {
        SCOPED_TRACE(std::string(c.centre) + " at " + std::to_string(c.dx) + "," + std::to_string(c.dy));
        // At 128 an unchosen icon is blended half and half with the cleared frame: a channel of
        // 0xe0 falls to about 0x70, far outside the tolerance of near(), so its colour is not
        // found.
        configure(std::string("start-radius 1\nunfocused 128\ncentre ") + c.centre + "\n");
        ASSERT_TRUE(menu_->make(""));
        auto list = items();
        clear();
        menu_->draw(128 + c.dx, 128 + c.dy);
        EXPECT_EQ(menu_->selectedItem, c.chosen >= 0 ? list[c.chosen] : nullptr);
        // Only a chosen item keeps its exact colours; the others are half transparent.
        auto found = boxes();
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(found.count(colours[i]), i == c.chosen ? 1u : 0u) << "item " << i;
        if (c.dx == 0 && c.dy == 0 && c.chosen == 0) {
            // With the pointer at the centre the chosen icon stays smaller than the 72 pixels it
            // has with the pointer out at the ring.
            EXPECT_EQ(found[colours[0]].width(), 52);
        }
    }
}

TEST_F(PieMenuDrawing, KeyOpenedMenusTurnTheLastChoiceToAngleZero) {
    configure();
    ASSERT_TRUE(menu_->make(""));
    auto list = items();
    MenuItem stranger("stranger", "", true);
    // The change is what must be added to the twist. Item 3 lies at 3 * pi / 4 and is turned back
    // by as much. With one item per window the target is the item after the selected one: item 0
    // gives -pi / 4, and item 7 wraps to item 0, which needs no turn. No selection, or an item
    // outside the menu, leaves the twist alone.
    struct Case { MenuItem *selected; bool perWindow; double change; };
    for (const Case &c : {Case{list[3], false, -3 * pi / 4}, Case{list[0], true, -pi / 4}, Case{list[0], false, 0},
                          Case{list[7], true, 0}, Case{nullptr, false, 0}, Case{&stranger, false, 0}}) {
        // Starting from a value other than zero shows that the turn is added to the present twist
        // and does not replace it.
        menu_->twist = 0.5;
        menu_->selectedItem = c.selected;
        menu_->items->oneItemPerWindow = c.perWindow;
        menu_->turnToSelected();
        EXPECT_NEAR(menu_->twist - 0.5, c.change, 1e-12) << c.perWindow;
    }
    menu_->items->oneItemPerWindow = false;
}

TEST_F(PieMenuDrawing, MakeRestartsTheOpeningAndDrawingWithoutItemsDoesNothing) {
    configure();
    ASSERT_TRUE(menu_->make(""));
    EXPECT_EQ(menu_->radius, 81);
    EXPECT_DOUBLE_EQ(menu_->twist, -0.2);
    std::vector<int> radii;
    for (int frame = 0; frame < 5; ++frame) {
        // While the ring is opening, a redraw is due even though the pointer stays where it is.
        ASSERT_TRUE(menu_->needsRedraw(0, 0));
        menu_->draw(0, 0);
        radii.push_back(menu_->radius);
    }
    // The radius grows by 2 a frame from 81, and the last step is cut to 1 so that it ends at 90.
    EXPECT_EQ(radii, (std::vector<int>{83, 85, 87, 89, 90}));

    // The spin steps by one of the eight items.
    const double before = menu_->twist;
    menu_->spin(1);
    for (int frame = 0; frame < 10; ++frame)
        menu_->draw(0, 0);
    EXPECT_NEAR(menu_->twist - before, pi / 4, 1e-12);
    // One frame leaves this second spin under way, which gives the following make() something to
    // stop.
    menu_->spin(1);
    menu_->draw(0, 0);
    ASSERT_TRUE(menu_->spinning());

    ASSERT_TRUE(menu_->make(""));
    EXPECT_EQ(menu_->radius, 81);
    EXPECT_FALSE(menu_->spinning());
    EXPECT_EQ(menu_->lastX, -1);

    // After the failed make() there is nothing to draw. The pointer is put where item 0 would be
    // and a foreign item is preselected, so the checks show that draw() clears the selection,
    // keeps the radius and touches no pixel.
    EXPECT_FALSE(menu_->make("no such menu"));
    MenuItem stranger("stranger", "", true);
    menu_->selectedItem = &stranger;
    clear();
    menu_->draw(128 + 80, 128);
    EXPECT_EQ(menu_->selectedItem, nullptr);
    EXPECT_EQ(menu_->radius, 81);
    EXPECT_TRUE(blank());
    menu_->spin(1);
    EXPECT_FALSE(menu_->spinning());
}

TEST_F(PieMenuDrawing, FramesAllocateNothingOnceTheIconsAreScaled) {
    configure("start-radius 1\n");
    ASSERT_TRUE(menu_->make(""));
    giveWindows();
    std::vector<std::pair<int, int>> pointers;
    // One full turn in 32 steps. Every third position is 20 pixels out, inside the dead zone, so
    // frames with and without a chosen item are both covered.
    for (int step = 0; step < 32; ++step)
        pointers.push_back(at(step * pi / 16, step % 3 ? 80 : 20));
    // The first round may allocate while icons are scaled to the sizes these pointers need. The
    // counted round repeats the same positions, so it asks for no new size.
    for (auto [x, y] : pointers)
        menu_->draw(x, y);
    RondureTest::startCountingAllocations();
    for (auto [x, y] : pointers)
        menu_->draw(x, y);
    EXPECT_EQ(RondureTest::stopCountingAllocations(), 0);
}

TEST_F(PieMenuDrawing, ASurfaceTooSmallForARingIsRefused) {
    configure();
    const int screen = DefaultScreen(display.get());
    // The height is ample, so the width alone must lead to the refusal.
    XSurface tiny(7, 200, display, DefaultVisual(display.get(), screen),
                  DefaultDepth(display.get(), screen));
    try {
        PieMenu small(display, settings, *store, windows, tiny);
        FAIL() << "a 7-pixel frame was accepted";
    } catch (const char *message) {
        EXPECT_STREQ(message, "window too small");
    }
}

TEST_F(PieMenuDrawing, DigitsPassOverTheFillers) {
    // Eight launchers padded to eleven: whichever item is at the top, the
    // digits go to the launchers in ring order and never to a filler.
    configure("minimum-number 11\n");
    ASSERT_TRUE(menu_->make(""));
    auto list = items();
    ASSERT_EQ(list.size(), 11u);
    // The eleven items are about 0.57 apart, so these twists bring different parts of the ring to
    // the top, the fillers' stretch included.
    for (double twist : {0.0, 1.9, 3.5, 5.2}) {
        SCOPED_TRACE(twist);
        menu_->twist = twist;
        std::vector<MenuItem *> numbered;
        for (int digit = 1; digit <= 8; ++digit) {
            MenuItem *item = menu_->numberedItem(digit);
            // Ends the test on null, as the next line reads the item.
            ASSERT_NE(item, nullptr) << digit;
            EXPECT_FALSE(item->filler) << digit;
            numbered.push_back(item);
        }
        // The launchers hold the indices 0 to 7 and the fillers 8 to 10, hence the remainder by 8
        // below: if digit 1 were item 5, digits 2 and 3 would be items 6 and 7 and digit 4 item 0.
        const auto first = std::find(list.begin(), list.end(), numbered[0]) - list.begin();
        for (size_t k = 0; k < numbered.size(); ++k)
            EXPECT_EQ(numbered[k], list[(size_t(first) + k) % 8]) << k;
        // There are eight launchers to number from 1, so both 9 and 0 must find none.
        EXPECT_EQ(menu_->numberedItem(9), nullptr);
        EXPECT_EQ(menu_->numberedItem(0), nullptr);
    }
}
