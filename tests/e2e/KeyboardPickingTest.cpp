// The keyboard in the ring under openbox: digit keys with their hints, typing
// that narrows the ring, and the outline around the selected item's window.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "wm/WindowManager.h"

#include "ClientWindow.h"
#include "FontFixture.h"
#include "Input.h"
#include "Wait.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

using namespace RondureTest;

namespace {

const uint32_t rootColour = 0x303030;
// Icons far apart in colour, none of them the white of the digits.
const ColourIcon colours[] = {
    {"red", 0xff0000},    {"green", 0x00ff00},  {"blue", 0x0000ff},  {"yellow", 0xffff00},
    {"cyan", 0x00ffff},   {"magenta", 0xff00ff}, {"orange", 0xff8000}, {"purple", 0x8000ff},
    {"mint", 0x00ff80},   {"brown", 0x804000},
};

// Where an icon is drawn, from its pixels on the screen.
struct Spot {
    int index;
    int x0, y0, x1, y1;
    double angle;  // clockwise from the top of the ring, 0 to 2 pi
};

class Picking : public ::testing::Test {
protected:
    Picking() : server(XServerOptions{true}), fonts({Fonts::dejaVuSans}) {
        server.paintRoot(rootColour);
        icons = writeColourIcons(dir, colours);
    }
    void TearDown() override {
        if (HasFailure())
            screenshotForReview(server, "");
        if (daemon)
            expectHealthyStop(*daemon, Stderr::unchecked);
    }
    void start(const std::string &lines, const std::string &items) {
        daemon = std::make_unique<Daemon>(
            server, dir,
            "path " + icons + "\ntrigger button 3\nkey Escape Disappear\n" + lines +
                "\nmenu\n" + items + "end\n",
            std::map<std::string, std::string>{{"FONTCONFIG_FILE", fonts.configFile()}});
    }
    // One client per title, in a row along the top, away from the ring;
    // each has the icon of its colour.
    void openWindows(const std::vector<std::string> &titles) {
        for (size_t i = 0; i < titles.size(); ++i) {
            ClientOptions options;
            options.title = titles[i];
            options.instance = colours[i].name;
            options.x = 10 + 100 * int(i);
            options.y = 10;
            options.width = 80;
            options.height = 60;
            clients.push_back(std::make_unique<ClientWindow>(options));
        }
    }
    Display *display() const { return server.display(); }
    // Opens the ring centred at (x, y): the pointer rests in its middle.
    void openAt(int x = 512, int y = 500) {
        movePointer(display(), x, y);
        clickButton(display(), 3);
        ASSERT_TRUE(daemon->waitOpened()) << daemon->err();
    }
    // The icons shown once the ring rests, clockwise from the top.
    std::vector<Spot> shown(const std::function<bool(const Snapshot &)> &ready = nullptr) {
        const Snapshot ring = steadyRing(display(), *daemon, ready);
        const double cx = ring.left + 128, cy = ring.top + 128;
        std::vector<Spot> spots;
        for (int i = 0; i < int(std::size(colours)); ++i) {
            Spot s{i, 0, 0, 0, 0, 0};
            if (!ring.bounds(colours[i].rgb, s.x0, s.y0, s.x1, s.y1) ||
                ring.count(colours[i].rgb) < 40)
                continue;
            const double angle = std::atan2((s.y0 + s.y1) / 2.0 - cy, (s.x0 + s.x1) / 2.0 - cx);
            s.angle = std::fmod(angle + M_PI / 2 + 2 * M_PI, 2 * M_PI);
            spots.push_back(s);
        }
        std::sort(spots.begin(), spots.end(),
                  [](const Spot &a, const Spot &b) { return a.angle < b.angle; });
        // The first is the one nearest to the top, on either side of it.
        if (!spots.empty()) {
            auto nearest = std::min_element(spots.begin(), spots.end(), [](const Spot &a, const Spot &b) {
                return std::min(a.angle, 2 * M_PI - a.angle) < std::min(b.angle, 2 * M_PI - b.angle);
            });
            std::rotate(spots.begin(), nearest, spots.end());
        }
        return spots;
    }
    static std::function<bool(const Snapshot &)> showing(size_t count) {
        return [count](const Snapshot &ring) {
            size_t n = 0;
            for (const auto &c : colours)
                n += ring.count(c.rgb) >= 40;
            return n == count;
        };
    }
    void type(const std::string &keys) {
        for (char c : keys)
            typeKey(display(), c == '/' ? "slash" : std::string(1, c));
    }
    // The clients' windows among those `spots` show, by their colours.
    std::vector<Window> windowsOf(const std::vector<Spot> &spots) const {
        std::vector<Window> windows;
        for (const Spot &s : spots)
            windows.push_back(clients.at(size_t(s.index))->id());
        return windows;
    }
    std::string launched() const { return readFile(dir.file("launched")); }

    XServer server;
    FontFixture fonts;
    TempDir dir;
    std::string icons;
    std::vector<std::unique_ptr<ClientWindow>> clients;
    std::unique_ptr<Daemon> daemon;
};

// Each launcher appends its colour's name to a file.
std::string launchers(const TempDir &dir, int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += std::string("icon ") + colours[i].name + " \"echo " + colours[i].name + " >> " +
                 dir.file("launched") + "\"\n";
    return lines;
}

}  // namespace

TEST_F(Picking, DigitsLaunchTheItemsClockwiseFromTheTopAndHintsShowThem) {
    start("key-numbers Launch\nhints 1", launchers(dir, 4));
    openAt();
    const std::vector<Spot> ring = shown(showing(4));
    ASSERT_EQ(ring.size(), 4u);
    Snapshot screen(display(), 0, 0, 1024, 768);
    for (const Spot &s : ring) {
        // White digit pixels lie on each icon, in its top left corner.
        int white = 0, elsewhere = 0;
        for (int y = s.y0; y <= s.y1; ++y)
            for (int x = s.x0; x <= s.x1; ++x)
                if (Snapshot::near(screen.at(x, y), 0xffffff, 40))
                    (x - s.x0 < 20 && y - s.y0 < 20 ? white : elsewhere) += 1;
        EXPECT_GT(white, 8) << colours[s.index].name;
        EXPECT_EQ(elsewhere, 0) << colours[s.index].name;
    }
    screenshotForReview(server, "-hints");

    std::string expected;
    for (size_t digit = 1; digit <= 4; ++digit) {
        if (digit > 1)
            openAt();
        shown(showing(4));
        type(std::to_string(digit));
        ASSERT_TRUE(daemon->waitClosed()) << digit;
        expected += std::string(colours[ring[digit - 1].index].name) + "\n";
        ASSERT_TRUE(waitFor([&] { return launched() == expected; })) << launched();
    }
    // A digit past the last item does nothing; the ring stays.
    openAt();
    shown(showing(4));
    type("5");
    type("0");
    EXPECT_FALSE(waitFor([&] { return !daemon->mapped(); }, 0.3));
    typeKey(display(), "Escape");
    ASSERT_TRUE(daemon->waitClosed());
    EXPECT_EQ(launched(), expected);
}

class Filtering : public Picking {
protected:
    // A key code without symbols, given `symbol`; 0 when none is free.
    KeyCode spareKey(const char *symbol) {
        Display *d = display();
        int first, last, perCode = 0;
        XDisplayKeycodes(d, &first, &last);
        KeySym *map = XGetKeyboardMapping(d, KeyCode(first), last - first + 1, &perCode);
        int spare = 0;
        for (int code = last; code >= first && !spare; --code) {
            bool empty = true;
            for (int k = 0; k < perCode; ++k)
                empty = empty && map[(code - first) * perCode + k] == NoSymbol;
            if (empty)
                spare = code;
        }
        XFree(map);
        if (!spare)
            return 0;
        KeySym symbols[1] = {XStringToKeysym(symbol)};
        XChangeKeyboardMapping(d, spare, 1, symbols, 1);
        XSync(d, False);
        return KeyCode(spare);
    }
    void strike(KeyCode code) {
        XTestFakeKeyEvent(display(), code, True, CurrentTime);
        XTestFakeKeyEvent(display(), code, False, CurrentTime);
        XSync(display(), False);
    }
    Filtering() {
        openWindows({"mail inbox", "web browser", "terminal 1", "music", "éditeur", "terminal 2",
                     "files", "calendar", "chat", "Журнал"});
        // A letter bound to an action, and the digits to another.
        start("key slash Filter\nkey t Disappear\nkey-numbers Close", "**\n");
        openAt();
        EXPECT_EQ(shown(showing(10)).size(), 10u);
        typeKey(display(), "slash");
    }
};

TEST_F(Filtering, TypingNarrowsBackSpaceWidensAndReturnActsOnTheSelectedWindow) {
    type("TERM");
    std::vector<Spot> ring = shown(showing(2));
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_EQ(std::set<Window>({windowsOf(ring)[0], windowsOf(ring)[1]}),
              std::set<Window>({clients[2]->id(), clients[5]->id()}))
        << "the two terminals";
    screenshotForReview(server, "-filtered");
    for (int i = 0; i < 4; ++i)
        typeKey(display(), "BackSpace");
    EXPECT_EQ(shown(showing(10)).size(), 10u);
    EXPECT_TRUE(daemon->mapped());

    type("term");
    ring = shown(showing(2));
    ASSERT_EQ(ring.size(), 2u);
    // The pointer rests in the middle: the item at the top is selected.
    const Window selected = clients.at(size_t(ring[0].index))->id();
    const Window before = activeWindow(display());
    ASSERT_NE(before, selected);
    typeKey(display(), "Return");
    ASSERT_TRUE(daemon->waitClosed());
    EXPECT_TRUE(waitFor([&] { return activeWindow(display()) == selected; }));
}

TEST_F(Filtering, EscapeGivesTheRingBackAndWhatMatchesNothingActsOnNothing) {
    type("zzz");
    shown(showing(0));
    const Window before = activeWindow(display());
    typeKey(display(), "Return");
    EXPECT_FALSE(waitFor([&] { return !daemon->mapped(); }, 0.3)) << "the ring stays";
    EXPECT_EQ(activeWindow(display()), before);

    typeKey(display(), "Escape");
    EXPECT_EQ(shown(showing(10)).size(), 10u);
    EXPECT_TRUE(daemon->mapped()) << "a first Escape only ends the typing";
    typeKey(display(), "Escape");
    ASSERT_TRUE(daemon->waitClosed());
    for (const auto &client : clients)
        EXPECT_TRUE(client->viewable());
}

TEST_F(Filtering, DigitsAndCharactersBeyondAsciiAreTyped) {
    // Neither the letter's Disappear nor the digit's Close: both are typed.
    type("t");
    EXPECT_EQ(shown(showing(4)).size(), 4u) << "terminal 1, terminal 2, éditeur, chat";
    typeKey(display(), "BackSpace");
    type("2");
    EXPECT_EQ(windowsOf(shown(showing(1))), std::vector<Window>{clients[5]->id()});
    typeKey(display(), "BackSpace");
    EXPECT_EQ(shown(showing(10)).size(), 10u);

    // ж on a key of its own, as a Russian layout has it, and a dead acute.
    const KeyCode zhe = spareKey("Cyrillic_zhe");
    const KeyCode acute = spareKey("dead_acute");
    ASSERT_TRUE(zhe && acute);
    strike(zhe);
    EXPECT_EQ(windowsOf(shown(showing(1))), std::vector<Window>{clients[9]->id()});
    typeKey(display(), "BackSpace");
    strike(acute);
    type("e");
    EXPECT_EQ(windowsOf(shown(showing(1))), std::vector<Window>{clients[4]->id()}) << "é";
    for (const auto &client : clients)
        EXPECT_TRUE(client->viewable()) << "no binding acted";
}

class Outline : public Picking {
protected:
    // The (at most four) mapped override-redirect windows stacked right
    // below the menu, where the daemon puts the outline's sides, and the
    // rectangle they cover; below them openbox keeps one of its own.
    bool outline(int &x0, int &y0, int &x1, int &y1, int *count = nullptr) {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        XQueryTree(display(), server.root(), &root, &parent, &children, &n);
        std::vector<Window> order(children, children + n);
        if (children)
            XFree(children);
        auto menu = std::find(order.begin(), order.end(), daemon->menuWindow());
        int found = 0;
        for (auto below = menu; menu != order.end() && below != order.begin() && found < 4;) {
            --below;
            XWindowAttributes a;
            if (!XGetWindowAttributes(display(), *below, &a) || !a.override_redirect ||
                a.map_state != IsViewable)
                break;
            if (found++ == 0) {
                x0 = a.x, y0 = a.y, x1 = a.x + a.width, y1 = a.y + a.height;
            } else {
                x0 = std::min(x0, a.x), y0 = std::min(y0, a.y);
                x1 = std::max(x1, a.x + a.width), y1 = std::max(y1, a.y + a.height);
            }
        }
        if (count)
            *count = found;
        return found > 0;
    }
    // Where openbox's frame of the window lies, border included.
    static void frame(Display *d, Window client, int &x0, int &y0, int &x1, int &y1) {
        Window top = topLevelOf(d, client), root;
        int x, y;
        unsigned w, h, border, depth;
        XGetGeometry(d, top, &root, &x, &y, &w, &h, &border, &depth);
        x0 = x, y0 = y, x1 = x + int(w + 2 * border), y1 = y + int(h + 2 * border);
    }
    std::vector<Window> stacking() const {
        Rondure::WindowManager::Property<unsigned long> property(display(), server.root());
        if (!property.fetch("_NET_CLIENT_LIST_STACKING", XA_WINDOW))
            return {};
        return std::vector<Window>(property.data, property.data + property.items);
    }
};

TEST_F(Outline, LiesAroundTheFrameOfTheSelectedWindowAboveAllAndTouchesNothing) {
    ClientOptions covered;
    covered.title = "covered";
    covered.instance = "red";
    covered.x = 100, covered.y = 100, covered.width = 300, covered.height = 200;
    clients.push_back(std::make_unique<ClientWindow>(covered));
    ClientOptions above = covered;
    above.title = "above";
    above.instance = "green";
    clients.push_back(std::make_unique<ClientWindow>(above));
    // Openbox places new windows apart: moved, as a program may move itself,
    // and raised, the second covers the right half of the first.
    for (int i = 0; i < 2; ++i) {
        XMoveWindow(clients[size_t(i)]->display(), clients[size_t(i)]->id(), 100 + 150 * i,
                    100 + 50 * i);
        XSync(clients[size_t(i)]->display(), False);
    }
    Rondure::WindowManager::activateWindow(display(), clients[1]->id());
    int ax0, ay0, ax1, ay1, cx0, cy0, cx1, cy1;
    ASSERT_TRUE(waitFor([&] {
        frame(display(), clients[0]->id(), cx0, cy0, cx1, cy1);
        frame(display(), clients[1]->id(), ax0, ay0, ax1, ay1);
        return activeWindow(display()) == clients[1]->id() && ax0 > cx0 + 100 && ax0 < cx1 - 20 &&
               ay0 < cy1 - 40;
    }));
    start("outline 1 ff00ff\nfitts 1", "**\n");
    const std::vector<Window> stackingBefore = stacking();
    const Window activeBefore = activeWindow(display());

    // Item 0, the covered window, lies right of the middle, item 1 left.
    openAt(700, 550);
    shown(showing(2));
    movePointer(display(), 780, 550);
    int x0, y0, x1, y1, fx0, fy0, fx1, fy1, sides = 0;
    frame(display(), clients[0]->id(), fx0, fy0, fx1, fy1);
    ASSERT_TRUE(waitFor([&] {
        return outline(x0, y0, x1, y1, &sides) && x0 == fx0 && y0 == fy0 && x1 == fx1 &&
               y1 == fy1;
    })) << "outline " << x0 << "," << y0 << " " << x1 << "," << y1 << ", frame " << fx0 << ","
        << fy0 << " " << fx1 << "," << fy1;
    EXPECT_EQ(sides, 4);
    // Drawn over the window that covers the frame's right side.
    EXPECT_EQ(Snapshot(display(), fx1 - 2, fy1 - 20, 1, 1).pixels[0], 0xff00ffu);
    screenshotForReview(server, "-outline");
    EXPECT_EQ(stacking(), stackingBefore);
    EXPECT_EQ(activeWindow(display()), activeBefore);

    movePointer(display(), 620, 550);
    frame(display(), clients[1]->id(), fx0, fy0, fx1, fy1);
    EXPECT_TRUE(waitFor([&] {
        return outline(x0, y0, x1, y1) && x0 == fx0 && y0 == fy0 && x1 == fx1 && y1 == fy1;
    })) << "the outline follows the selection";

    typeKey(display(), "Escape");
    ASSERT_TRUE(daemon->waitClosed());
    EXPECT_FALSE(outline(x0, y0, x1, y1));
    EXPECT_EQ(stacking(), stackingBefore);
    EXPECT_EQ(activeWindow(display()), activeBefore);
}
