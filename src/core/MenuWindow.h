// What the event loop needs of the menu window: open a menu, feed it events, tick it.
#pragma once

#include "window/Hotspot.h"

#include <X11/Xlib.h>

#include <chrono>
#include <string>

namespace Rondure {

class MenuItems;

// The loop drives the pie-menu window only through these calls, so a test
// can stand in for the window.
class MenuWindow {
public:
    virtual ~MenuWindow();

    // True when the menu is now shown; false when nothing is (no such menu).
    virtual bool show(const std::string &menuName, bool openedByKey) = 0;
    // Opened by a key trigger whose modifier bits `modifiers` are held, for a
    // menu that acts when they are let go; the trigger's key is `key`. The
    // default shows it as any key-opened menu.
    virtual bool showUntilRelease(const std::string &menuName, unsigned int key,
                                  unsigned int modifiers);
    // Opened by the press of `button`, still held: the ring centred at the
    // root position of the press. The default shows it at the pointer.
    virtual bool showAt(const std::string &menuName, int rootX, int rootY, unsigned int button);
    // False once the menu has closed and the loop must take the triggers back.
    virtual bool processEvent(XEvent &event) = 0;
    // One idle step while a menu is shown.
    virtual void update() = 0;
    // Closes the shown menu as the Disappear action does.
    virtual void close() = 0;
    // True while something on the shown menu moves: the loop ticks update()
    // only then. A stand-in that does not say is ticked all the time.
    virtual bool moving() const;
    // The next opening takes this reading of the pointer instead of making
    // one. The default drops it.
    virtual void usePointer(const Hotspot &reading);
    // What menu `menuName` would show if it opened now, on copies of its
    // items that the caller deletes; nothing shown changes. False when
    // there is no such menu, and from the default.
    virtual bool preview(const std::string &menuName, MenuItems &copies);
    // True when the key of `event` types into the shown menu; a trigger's
    // key then types instead of closing it. The default: never.
    virtual bool typesText(const XEvent &event);
    // The SVG renderer drew pictures in the background: a shown menu whose
    // items waited for them draws them. The default does nothing.
    virtual void picturesArrived();
    // When the shown menu's one timer is due (a stroke's pause or display
    // delay); false while it waits for nothing. The default never waits.
    virtual bool deadline(std::chrono::steady_clock::time_point &due) const;
    // The timer is due: false once that closed the menu.
    virtual bool expire();
};

}  // namespace Rondure
