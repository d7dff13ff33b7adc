// Sorting a menu's window items by their last activation, and the item one came from.
#include <gtest/gtest.h>

#include "menu/MenuItem.h"
#include "menu/MenuItems.h"
#include "menu/RecentOrder.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Rondure;

namespace {

// Items described as "launcher" (sticky, no windows) or a list of window ids.
struct Fixture {
    // The items list takes the raw pointer before ownership moves to owned, as the local pointer
    // is null after the move. Windows are added in the order given, which is the order the sorting
    // starts from.
    explicit Fixture(const std::vector<std::vector<unsigned long>> &layout) {
        for (const auto &ids : layout) {
            auto item = ids.empty() ? std::make_unique<MenuItem>("launcher", "true", true)
                                    : std::make_unique<MenuItem>(nullptr);
            for (unsigned long id : ids) {
                WindowInfo info;
                info.window = id;
                item->addWindow(info);
            }
            items.push_back(item.get());
            owned.push_back(std::move(item));
        }
    }
    // The items as their windows, a launcher as {}.
    std::vector<std::vector<unsigned long>> layout() const {
        std::vector<std::vector<unsigned long>> result;
        for (const MenuItem *item : items) {
            std::vector<unsigned long> ids;
            for (const WindowInfo &info : item->windows)
                ids.push_back(info.window);
            result.push_back(ids);
        }
        return result;
    }
    // Walks from the front, so the index counts positions in the present order, after any sorting,
    // and must be below the number of items.
    MenuItem *at(size_t index) const {
        auto it = items.begin();
        std::advance(it, long(index));
        return *it;
    }

    // Holds bare pointers that orderByRecency() rearranges, while owned keeps the items alive in
    // the order of their making.
    MenuItems items;
    std::vector<std::unique_ptr<MenuItem>> owned;
};

using Layout = std::vector<std::vector<unsigned long>>;

}  // namespace

TEST(RecentOrder, LaunchersFirstThenWindowItemsMostRecentFirst) {
    // In the third case the recent order 4, 2, 3, 1 turns {1, 2} into {2, 1} and {3, 4} into {4,
    // 3}; the second item then leads because its newest window, 4, comes before 2.
    const struct {
        const char *name;
        Layout before;
        std::vector<Window> recent;
        Layout after;
    } cases[] = {
        {"one window per item", {{1}, {2}, {3}}, {3, 1, 2}, {{3}, {1}, {2}}},
        {"launchers keep their order at the front",
         {{1}, {}, {2}, {}}, {2, 1}, {{}, {}, {2}, {1}}},
        {"an item's windows too, the item by its newest",
         {{1, 2}, {3, 4}}, {4, 2, 3, 1}, {{4, 3}, {2, 1}}},
        {"windows the model does not know keep their order, last",
         {{7}, {1}, {8}}, {1}, {{1}, {7}, {8}}},
        {"nothing known: as it was", {{2}, {1}}, {}, {{2}, {1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture menu(c.before);
        orderByRecency(menu.items, c.recent);
        EXPECT_EQ(menu.layout(), c.after);
    }
}

TEST(RecentOrder, NextWindowIsTheItemsNewestOrAfterTheActiveOne) {
    Fixture menu({{1, 2}, {3, 4}});
    // Leaves the items as {2, 1} and {4, 3}. Window 2 heads the recent list and so counts as the
    // active one, which makes the first item skip it and the second start with its newest.
    orderByRecency(menu.items, {2, 4, 1, 3});
    // The item with the active window (2) goes on to its next one.
    EXPECT_EQ(menu.at(0)->getNextWindow(), 1u);
    EXPECT_EQ(menu.at(1)->getNextWindow(), 4u);
}

// Each step opens the menu anew (the windows refilled in client-list
// order), takes ShowNext on the item and lets the window manager activate
// what it gave.
TEST(RecentOrder, RepeatedShowNextVisitsEveryWindowOfTheItem) {
    const std::vector<unsigned long> clientList = {1, 2, 3, 4};
    // Taking the second most recent window each time would not do: after 4, 3, 2, 1 gives 3, the
    // order is 3, 4, 2, 1 and would give 4 again, but 2 is expected. In the last case, activating
    // 1 before the third step makes the order 1, 2, 3, 4, and the new round gives 2, 3 and 4.
    const struct {
        const char *name;
        std::vector<Window> recent;
        // Activated by other means before the step of the same index; 0: none.
        std::vector<Window> between;
        std::vector<unsigned long> visits;
    } cases[] = {
        {"from the active window on, most recent first", {4, 3, 2, 1}, {}, {3, 2, 1, 4, 3}},
        {"never seen active: the client list", {1}, {}, {2, 3, 4, 1, 2}},
        {"a window activated by other means starts a new round from it",
         {4, 3, 2, 1}, {0, 0, 1}, {3, 2, 2, 3, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One item serves all steps of a case and only its windows are refilled, so anything it
        // remembers about the round carries over.
        Fixture menu({clientList});
        MenuItem *item = menu.at(0);
        std::vector<Window> recent = c.recent;
        // Moves a window to the front of the list. It must be in the list already, because erasing
        // at the end position is undefined.
        auto activate = [&](Window window) {
            recent.erase(std::find(recent.begin(), recent.end(), window));
            recent.insert(recent.begin(), window);
        };
        std::vector<unsigned long> visits;
        for (size_t step = 0; step < c.visits.size(); ++step) {
            if (step < c.between.size() && c.between[step])
                activate(c.between[step]);
            item->windows.clear();
            for (unsigned long id : clientList) {
                WindowInfo info;
                info.window = id;
                item->addWindow(info);
            }
            // Windows never seen active follow in client-list order.
            std::vector<Window> known = recent;
            for (unsigned long id : clientList)
                if (std::find(known.begin(), known.end(), id) == known.end())
                    known.push_back(id);
            orderByRecency(menu.items, known);
            // Asked after the sorting, since the answer depends on the order of the item's
            // windows.
            visits.push_back(item->getNextWindow());
            // A window visited for the first time is added here, because activate() can only move
            // one that is present.
            if (std::find(recent.begin(), recent.end(), visits.back()) == recent.end())
                recent.push_back(visits.back());
            activate(visits.back());
        }
        EXPECT_EQ(visits, c.visits);
    }
}

TEST(RecentOrder, TheItemOfTheWindowOneCameFrom) {
    // The previous window is the second in the recent list that the menu shows. For 9, 1, 8, 2 the
    // unknown 9 and 8 drop out, leaving 2 in the item at position 1. When just one shown window is
    // left, its own item is the answer.
    const struct {
        const char *name;
        Layout layout;
        std::vector<Window> recent;
        int position;  // -1: none
    } cases[] = {
        {"second most recent", {{1}, {2}, {3}}, {1, 3, 2}, 2},
        {"windows the menu does not show are passed over", {{1}, {2}, {3}}, {9, 1, 8, 2}, 1},
        {"both in one item", {{}, {1, 2}, {3}}, {2, 1, 3}, 1},
        {"a single window", {{}, {5}}, {5}, 1},
        {"no window", {{}, {}}, {1, 2}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture menu(c.layout);
        int position = -1;
        MenuItem *item = itemOfPreviousWindow(menu.items, c.recent, &position);
        // Without any shown window the result is null, and the position is then not looked at.
        if (c.position < 0) {
            EXPECT_EQ(item, nullptr);
        } else {
            EXPECT_EQ(item, menu.at(size_t(c.position)));
            EXPECT_EQ(position, c.position);
        }
    }
}
