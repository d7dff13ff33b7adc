// The menu as a ring around the pointer: lays out, selects and draws the
// items into the window's frame and runs the opening and spin animations.
#pragma once

#include "imaging/Blender.h"
#include "menu/Menu.h"
#include "menu/PieLayout.h"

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

    // Restarts the opening animation, then rebuilds the items.
    bool make(const std::string &menuName) override;
    // Lays the ring out for the pointer at (x, y) in surface coordinates,
    // sets selectedItem, blends the icons and indicators into the surface
    // and advances the animations by one frame. Without items it only clears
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

    Blender blender;

private:
    // Scratch records of draw, sized by make so that frames never allocate.
    std::vector<Place> places;
};

}  // namespace Rondure
