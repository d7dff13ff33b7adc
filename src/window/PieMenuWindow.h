// The visible menu: places the ring at the pointer, redraws it as the pointer
// moves and on the idle tick while it animates, draws the selected item's
// title on its plate and maps input to actions.
#pragma once

#include "config/Action.h"
#include "menu/PieMenu.h"
#include "window/Hotspot.h"
#include "window/KeyText.h"
#include "window/ReleaseSwitch.h"
#include "window/TransparentWindow.h"
#include "window/WindowOutline.h"

#include <bitset>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Rondure {

class Cartouche;
class MenuStore;
class Monitors;
class Settings;
class Text;
class WindowModel;

// The event loop drives it through show, processEvent, update and moving.
// Closed means unmapped and without grabs; between menus the window lives
// on, unmapped. The pointer is read once when the menu opens; after that its
// motion comes as events.
class PieMenuWindow : public TransparentWindow {
public:
    // The settings, the store and the windows must outlive the window.
    // Throws "window too small", "window too large" and the messages of the
    // window and its surface.
    PieMenuWindow(Display *display, const Settings &settings, MenuStore &store,
                  WindowModel &windows);
    ~PieMenuWindow() override;

    // Draws a frame at the last known pointer position when one is due.
    void update() override;
    // False once the menu has closed.
    bool processEvent(XEvent &event) override;
    // True while update() has a frame to draw: the opening, a spin, a turn,
    // or a pointer that moved while the ring was busy; or the outline to
    // move after the last frame.
    bool moving() const;

    // Shows the named menu at the pointer; false (nothing shown) when there
    // is no such menu. openedByKey puts the pointer on the ring instead of
    // at its centre.
    bool show(const std::string &menuName, bool openedByKey);
    // As show by key, for a key trigger whose `modifiers` are held: with a
    // release-activates action, the keyboard is grabbed first, and letting
    // go of the last of the modifiers performs it on the selected item and
    // closes the menu; the trigger's key selects the next item, with Shift
    // the previous one. Modifiers already let go when the grab was taken
    // perform it at once, without showing the ring (false: nothing shown).
    // Without the action, or when the grab is refused, an ordinary show.
    bool showUntilRelease(const std::string &menuName, KeyCode key, unsigned int modifiers);
    // As show by button, but with the ring centred at the root position
    // (rootX, rootY) wherever the pointer is.
    bool showAt(const std::string &menuName, int rootX, int rootY);
    // The next opening takes this reading of the pointer instead of one of
    // its own (the trigger's choice made it).
    void usePointer(const Hotspot &reading) { pointerReading = reading; }
    // What menu `menuName` would show if it opened now (Menu::preview),
    // the shown ring, if any, left as it is.
    bool preview(const std::string &menuName, MenuItems &copies);
    // The ring of the shown menu draws the pictures it waited for.
    void picturesArrived();

    virtual void appear(bool byKey);
    virtual void disappear();
    // Puts the frame on the screen together with the title and its plate.
    // Throws "out of memory" or "cannot open font" at the first title.
    virtual void drawTitle();
    // False when the action closed the menu.
    virtual bool perform(Action action);
    // Centres the window on the pointer (left of it when opened by key),
    // pushed inside the pointer's monitor, and gives the pointer's position
    // in the placed window.
    virtual void place(bool byKey, int &inWindowX, int &inWindowY);

    // True when `event` is a key that types into the filter running now: it
    // is the menu's, also when it is a trigger's key.
    bool typesText(const XEvent &event);

    // Where the ring is pushed inside: the monitor that holds the pointer;
    // the whole screen while null. Must outlive the window.
    const Monitors *monitors = nullptr;

protected:
    // Grabs are needed to see the input of fitts mode and key bindings.
    bool grabsInput() const;
    // Clears, draws and puts a frame on the screen at once.
    void drawFrame(int x, int y);
    // Takes the pointer's new root position; draws at once unless the tick
    // or a queued motion will.
    void pointerAt(int rootX, int rootY);
    // The title's pixmap and font; throws "out of memory" or "cannot open font".
    void openTitleFont();

    // Reads the pointer unless a reading was handed over, and gives the
    // menu the monitor it lies on; before the menu is made.
    void readPointer();
    // The area the ring is pushed inside: the pointer's monitor.
    Rectangle areaAt(int rootX, int rootY) const;

    // Performs the release action on the settled selection; false when it
    // closed the menu. `shown`: the ring is on the screen.
    bool actOnRelease(bool shown);
    // A key while typing narrows the ring: true when the typing took it,
    // with in `open` whether the menu stays open.
    bool filterKey(XEvent &event, bool &open);
    // The digit keys' action on the item of the digit; false when a key
    // other than a digit, with `open` untouched.
    bool numberKey(XKeyEvent &key, bool &open);
    // The frame around the window of the selection, or none.
    void updateOutline();

    const Settings &settings;
    PieMenu menu;
    ReleaseSwitch release;
    // The release-activates action of the menu the switch was armed for.
    Action releaseAction = NoAction;
    // The keyboard grab of a release switch, also without grabsInput().
    bool keyboardGrabbed = false;
    // Set by showAt for the placement.
    bool centreGiven = false;
    // Opened by a held button: a release acts where it is let go, even
    // before a frame has shown the pointer there (press, drag, release).
    bool openedByHold = false;
    int centreX = 0;
    int centreY = 0;
    // The pointer in window coordinates, and where place() put the window.
    int pointerX = 0;
    int pointerY = 0;
    int originX = 0;
    int originY = 0;
    // The opening's one reading of the pointer, from readPointer to place.
    std::optional<Hotspot> pointerReading;
    Pixmap titlePixmap = 0;
    Text *text = nullptr;
    std::map<int, Cartouche *> cartouches;
    // Made when a binding starts typing: what keys type.
    std::unique_ptr<KeyText> keys;
    // Control, Alt, Meta, Super, Hyper: held, keys do not type.
    unsigned int commandMask = 0;
    // Keys whose press the typing took: their releases go nowhere else.
    std::bitset<256> typingKeys;
    std::unique_ptr<WindowOutline> outline;
    // A frame was drawn since the outline last followed the selection.
    bool outlineDue = false;
};

}  // namespace Rondure
