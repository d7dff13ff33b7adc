// The window cursor of a menu item: cycling forwards and backwards, windows
// that closed, and a cursor that survives an empty list.
#include <gtest/gtest.h>

#include "menu/MenuItem.h"

#include <vector>

using namespace Rondure;

namespace {

// Replaces the windows but leaves currentWindow alone, which the resuming test below depends on.
void fill(WindowStack &stack, const std::vector<unsigned long> &ids) {
    stack.windows.clear();
    for (unsigned long id : ids) {
        WindowInfo info;
        info.window = id;
        stack.addWindow(info);
    }
}

enum Step { Next, Previous };

}  // namespace

// The cursor is a window id, not an index. 0 stands for none, and an id that is not in the list,
// like 9, acts the same: next gives the first window and previous the last. For 4, 5, 4 the last
// step finds the cursor at the first 4 and wraps round to the other 4, not back to 5.
TEST(WindowStack, CursorWalks) {
    const struct {
        const char *name;
        std::vector<unsigned long> windows;
        unsigned long start;
        std::vector<Step> steps;
        std::vector<unsigned long> expected;
    } cases[] = {
        {"one window", {7}, 0, {Next, Next, Previous, Previous}, {7, 7, 7, 7}},
        {"next from none", {1, 2, 3}, 0, {Next, Next, Next, Next}, {1, 2, 3, 1}},
        {"previous from none", {1, 2, 3}, 0, {Previous, Previous, Previous, Previous}, {3, 2, 1, 3}},
        {"back and forth", {1, 2, 3}, 2, {Next, Previous, Previous, Next}, {3, 2, 1, 2}},
        {"closed window, next", {1, 2, 3}, 9, {Next}, {1}},
        {"closed window, previous", {1, 2, 3}, 9, {Previous}, {3}},
        {"no windows", {}, 5, {Next, Previous}, {0, 0}},
        // Only the first of two equal ids counts.
        {"duplicate id", {4, 5, 4}, 4, {Next, Next, Previous}, {5, 4, 4}},
    };
    for (const auto &c : cases) {
        MenuItem item("app", "app", true);
        fill(item, c.windows);
        item.currentWindow = c.start;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            unsigned long got = c.steps[i] == Next ? item.getNextWindow() : item.getPreviousWindow();
            EXPECT_EQ(got, c.expected[i]) << c.name << ", step " << i;
            // With no windows the answer is 0, but the cursor must keep its old value.
            EXPECT_EQ(item.currentWindow, c.windows.empty() ? c.start : got) << c.name;
        }
    }
}

TEST(WindowStack, CycleResumesAfterTheWindowsComeBack) {
    MenuItem item("app", "app", true);
    fill(item, {1, 2, 3});
    EXPECT_EQ(item.getNextWindow(), 1u);
    EXPECT_EQ(item.getNextWindow(), 2u);
    fill(item, {});
    // The cursor stays on 2 through this call, so once the windows are back the next one is 3 and
    // not 1.
    EXPECT_EQ(item.getNextWindow(), 0u);
    fill(item, {1, 2, 3});
    EXPECT_EQ(item.getNextWindow(), 3u);
}
