// Typed text narrowing items: launchers by their titles and windows, window items by their windows.
#include <gtest/gtest.h>

#include "menu/ItemFilter.h"
#include "menu/MenuItem.h"

#include <string>
#include <vector>

using namespace Rondure;

namespace {

// Drives one ItemFilter over a ring of four items and checks which items stay shown and which
// windows the browser keeps. The fixture starts the filter once the windows are added, and the
// tests type and erase. Filtering changes the items' own window lists, which windowsOf() reads
// back as ids, until end() restores them.
WindowInfo window(unsigned long id) {
    WindowInfo info;
    info.window = id;
    return info;
}

std::vector<unsigned long> windowsOf(const MenuItem &item) {
    std::vector<unsigned long> ids;
    for (const WindowInfo &info : item.windows)
        ids.push_back(info.window);
    return ids;
}

class Filtering : public ::testing::Test {
protected:
    Filtering() {
        browser.addWindow(window(1));
        browser.addWindow(window(2));
        terminal.addWindow(window(3));
        filter.start(ring, titles);
    }
    // A test may have called end() itself, so end() has to bear a second call.
    ~Filtering() override { filter.end(); }

    MenuItem browser{"Firefox", "firefox", true};
    // Can match only through its window's title, "TERMINAL one".
    MenuItem terminal{nullptr};
    MenuItem tools{"Tools", ":/Tools", true};
    MenuItem filler{nullptr};
    std::vector<MenuItem *> ring{&browser, &terminal, &tools, &filler};
    ItemFilter::Titles titles{{1, "Inbox - Mail"}, {2, "News"}, {3, "TERMINAL one"}};
    // Declared last and so destroyed first, while the items and titles it was started with still
    // exist.
    ItemFilter filter;
};

}  // namespace

TEST_F(Filtering, NarrowsItemsAndTheirWindows) {
    const struct {
        const char *typed;
        std::vector<MenuItem *> shown;
        // Checked even where the browser is hidden: "term" and "zzz" leave it both windows.
        std::vector<unsigned long> browserWindows;
    } cases[] = {
        {"", {&browser, &terminal, &tools, &filler}, {1, 2}},
        // A launcher by its own title keeps all its windows...
        {"fire", {&browser}, {1, 2}},
        // ...by a window's title, only the windows that match.
        {"INBOX", {&browser}, {1}},
        {"term", {&terminal}, {1, 2}},
        {"o", {&browser, &terminal, &tools}, {1, 2}},
        {"zzz", {}, {1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // The cases share one filter, so the text of the case before is erased until nothing is
        // left.
        while (filter.erase()) {
        }
        filter.type(c.typed);
        EXPECT_EQ(filter.text(), c.typed);
        EXPECT_EQ(filter.shown(), c.shown);
        EXPECT_EQ(windowsOf(browser), c.browserWindows);
    }
}

TEST_F(Filtering, EraseWidensAndEndGivesTheWindowsBack) {
    // Only "News" contains "ew", so the browser stays for window 2 alone.
    filter.type("ew");
    EXPECT_EQ(filter.shown(), std::vector<MenuItem *>{&browser});
    EXPECT_EQ(windowsOf(browser), std::vector<unsigned long>{2});
    // One character at a time, also of several bytes.
    filter.type("ö");
    EXPECT_TRUE(filter.shown().empty());
    EXPECT_TRUE(filter.erase());
    EXPECT_EQ(filter.text(), "ew");
    EXPECT_EQ(filter.shown(), std::vector<MenuItem *>{&browser});
    EXPECT_TRUE(filter.erase());
    EXPECT_TRUE(filter.erase());
    // The two erases before took "w" and "e"; with no text left, erase() returns false.
    EXPECT_FALSE(filter.erase());
    EXPECT_EQ(filter.shown().size(), 4u);

    filter.type("inbox");
    // Ends while "inbox" has the browser narrowed to window 1, so window 2 has to come back.
    filter.end();
    EXPECT_FALSE(filter.active());
    EXPECT_EQ(filter.text(), "");
    EXPECT_EQ(windowsOf(browser), (std::vector<unsigned long>{1, 2}));
}
