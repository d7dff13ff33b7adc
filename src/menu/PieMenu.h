// The menu as a ring around the pointer: lays out, selects and draws the
// items into the window's frame and runs the opening and spin animations.
#pragma once

#include "imaging/Blender.h"
#include "menu/HintBadges.h"
#include "menu/ItemFilter.h"
#include "menu/Menu.h"
#include "menu/PieLayout.h"

#include <memory>
#include <string>
#include <vector>

namespace Rondure {

class Surface;

class PieMenu : public Menu, public PieLayout {
public:
    // surface is the window's off-screen frame; it must outlive the menu, as
    // must the others (see Menu). Throws "window too small".
    PieMenu(Display *display, const Settings &settings, MenuStore &store, WindowModel &windows,
            Surface &surface);
    ~PieMenu() override;

    // Ends a filter, restarts the opening animation, then rebuilds the items.
    bool make(const std::string &menuName) override;
    // Lays the ring out for the pointer at (x, y) in surface coordinates,
    // sets selectedItem, blends the icons, indicators and digit hints into
    // the surface and advances the animations by one frame. Without items it only clears
    // the selection. Allocates nothing once the icons hold their scaled copies.
    void draw(int x, int y);
    // direction +1 turns clockwise by one item, -1 back.
    virtual void spin(int direction);
    // After a key trigger the pointer sits at angle 0: put the last chosen
    // item there (in a menu of one item per window, the one after it).
    virtual void turnToSelected();
    // Ends the opening and any spin at once, as their last frame would leave
    // the ring, and gives the item the pointer at (x, y) then selects, as
    // draw would; draws nothing.
    MenuItem *settledSelection(int x, int y);
    // The item nearest in angle to the way (dx, dy) from the centre, as
    // settledSelection settles the ring, whatever the dead zone; null
    // without items, and for no way at all the centre's choice.
    MenuItem *itemToward(int dx, int dy);

    // The item that digit key `digit` stands for: 1 to 9 the first to ninth
    // from the top, clockwise, 0 the tenth, fillers passed over; null when
    // the ring has fewer.
    MenuItem *numberedItem(int digit) const;

    // Typing to narrow the ring: from startFilter on, the ring shows the
    // items that ItemFilter lets through, laid out anew at each change; an
    // empty ring selects nothing, and in the middle of the ring the first
    // item from the top is selected. make ends it.
    void startFilter();
    void typeIntoFilter(const std::string &text);
    // False when there was nothing to erase.
    bool eraseFromFilter();
    // Every item back, as before startFilter.
    void endFilter();
    bool filtering() const { return filter.active(); }
    const std::string &filterText() const { return filter.text(); }

    Blender blender;
    // The edge of the digit badges at the opening's scale.
    int hintSize;

private:
    // The ring anew from the filter, or from every item without one, drawn
    // at the next tick.
    void refill();
    // Without a filter, the ring is every item, also of a list changed
    // behind make's back. Allocates nothing once the ring had that size.
    void follow();

    std::vector<MenuItem *> ring;
    ItemFilter filter;
    // Scratch records of draw, sized by make so that frames never allocate.
    std::vector<Place> places;
    // Each item's place in the digits' count from `first`, -1 for none.
    std::vector<int> digits;
    void countDigits(int first);
    std::unique_ptr<HintBadges> hints;
};

}  // namespace Rondure
