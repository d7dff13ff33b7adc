// The visible menu: places the ring at the pointer, redraws it as the pointer
// moves and on the idle tick while it animates, draws the selected item's
// title on its plate and maps input to actions.
#pragma once

#include "config/Action.h"
#include "config/Look.h"
#include "menu/MarkingGesture.h"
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

class ArgbSurface;
class Cartouche;
class DesktopScale;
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
    // Unless the menu's marking is off, for as long as they are held the
    // pointer's motion is a stroke (see showAt), and letting go after a
    // stroke commits it with the release-activates action, else Launch.
    // Without either, or when the grab is refused, an ordinary show.
    bool showUntilRelease(const std::string &menuName, KeyCode key, unsigned int modifiers);
    // Opened by the press of `button`, still held, at the root position
    // (rootX, rootY), where the ring is centred wherever the pointer is.
    // Unless the menu's marking is off, the held button's motion is a
    // stroke: a pause or a turn commits it, as does letting go, to the item
    // it points to; a sub menu then opens at the pointer and the stroke goes
    // on, any other item takes the button's action (Launch without one) and
    // the menu closes. False when nothing is open afterwards.
    bool showAt(const std::string &menuName, int rootX, int rootY, unsigned int button);

    // The stroke's one timer: when it must fire next; false while a stroke
    // waits for nothing but input.
    bool strokeDeadline(MarkingGesture::Clock::time_point &due) const;
    // The timer fired; false when that closed the menu.
    bool expireStroke();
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

    // Makes now what openings at the factors they would take on the
    // monitors need (fonts, icon maps), so that none waits for it.
    void prepareScales();
    // The lengths the ring is drawn with now.
    const Look &look() const { return stage->look; }

    // Where the ring is pushed inside: the monitor that holds the pointer;
    // the whole screen while null. Must outlive the window.
    const Monitors *monitors = nullptr;
    // Where the desktop's scale factors come from; 1 while null. Must
    // outlive the window.
    DesktopScale *scale = nullptr;

protected:
    // What the window draws with at one scale factor; made at the first
    // opening at it and kept.
    struct Stage {
        Stage(Display *display_, const Look &look_) : display(display_), look(look_) {}
        ~Stage();
        Stage(const Stage &) = delete;
        Stage &operator=(const Stage &) = delete;

        Display *display;
        Look look;
        // Of the window's size and depth, made with the text.
        Pixmap titlePixmap = 0;
        Text *text = nullptr;
        // Title plates by the pixel width of the text they were made for.
        std::map<int, Cartouche *> cartouches;
        std::unique_ptr<WindowOutline> outline;
    };
    // The stage of `factor`, or of 1 when the ring would not fit a window
    // at that factor.
    Stage &stageAt(double factor);
    // Sizes the window, the ring and the icon lookups for an opening at
    // `factor`; before the menu is made.
    void useFactor(double factor);

    // Grabs are needed to see the input of fitts mode and key bindings.
    bool grabsInput() const;
    // Clears, draws and puts a frame on the screen at once.
    void drawFrame(int x, int y);
    // Takes the pointer's new root position; draws at once unless the tick
    // or a queued motion will.
    void pointerAt(int rootX, int rootY);
    // The title's pixmap and font; throws "out of memory" or "cannot open font".
    void openTitleFont();

    // Reads the pointer unless a reading was handed over, gives the menu
    // the monitor it lies on and takes that monitor's scale; before the
    // menu is made.
    void readPointer();
    // The area the ring is pushed inside: the pointer's monitor.
    Rectangle areaAt(int rootX, int rootY) const;
    // Where place() puts the window for this reading.
    Rectangle placement(const Hotspot &pointer, bool byKey) const;
    // After readPointer, for a ring shown at once: the screen where it will
    // show is read while the menu is made.
    void readScreenAhead(bool byKey);
    // What every opening does before the ring appears: reads the pointer,
    // with `readAhead` the screen where the ring will show, and makes the
    // menu, turned to the last choice when opened by a key. False, the
    // readings dropped, for a menu that cannot be made.
    bool makeAtPointer(const std::string &menuName, bool byKey, bool readAhead);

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

    // Strokes (window/PieMenuStrokes.cpp). What holds the stroke.
    enum class StrokeInput { Nothing, Button, Keys };
    // A key stroke without release-activates, which needs no switch.
    bool showForKeyStroke(const std::string &menuName, KeyCode key, unsigned int modifiers);
    // Pointer and keyboard for a stroke, unless held already; before the
    // pointer is read, so that no motion after the reading is missed.
    void takeStrokeGrabs(StrokeInput input);
    // Starts a stroke at the root position `at` with the thresholds of the
    // shown menu. `opened`: the press opened this ring, so a click keeps it.
    void beginStroke(StrokeInput input, MarkingGesture::Point at, bool opened);
    // Ends it: Idle, and the grabs that only the stroke needed let go.
    void endStroke();
    // Takes the events of a running stroke; false when the window's other
    // handling should see it as well. `open` is processEvent's answer.
    bool strokeEvent(XEvent &event, bool &open);
    // The modifiers of a key stroke went up.
    bool strokeKeysReleased();
    // What the gesture said; false when the menu closed.
    bool onStroke(const MarkingGesture::Outcome &outcome);
    bool commitStroke(const MarkingGesture::Outcome &outcome, bool released);
    // A ring kept back by the display delay shows, centred at root
    // `centre`, or with `byKey` left of it, as a key trigger opens it.
    void reveal(MarkingGesture::Point centre, bool byKey);
    // A press of a button bound to an item action inside the shown ring.
    void startStrokeAtPress(const XButtonEvent &press);
    // A release of `button` waits among the events read.
    bool releaseQueued(unsigned int button);
    // The action bound to `button`, Launch without one.
    Action buttonAction(unsigned int button) const;
    // The pointer as the frame takes it: while stroking, the ring's centre
    // plus the way from the stroke's start, so that the item the stroke
    // points to is drawn selected wherever the ring was pushed.
    void framePoint(int &x, int &y) const;
    // The mark of where a stroke came from into this sub menu.
    void drawTrail();
    // The one conversion between the pointer's root position and the
    // frame's pixels, which are the screen's at every scale: the window's
    // origin, set only by placeAt.
    MarkingGesture::Point pointerOnRoot() const { return {pointerX + originX, pointerY + originY}; }
    MarkingGesture::Point inFrame(int rootX, int rootY) const { return {rootX - originX, rootY - originY}; }
    void pointerFromRoot(int rootX, int rootY) {
        pointerX = rootX - originX;
        pointerY = rootY - originY;
    }
    // Takes `placed` as the window's place; `shown`: it is on the screen.
    void placeAt(const Rectangle &placed, bool shown);

    MarkingGesture gesture;
    StrokeInput strokeInput = StrokeInput::Nothing;
    unsigned int strokeButton = 0;
    // Performed on the item that a stroke commits to.
    Action strokeAction = Launch;
    // The press or the commit of the stroke opened this level: a click
    // leaves it open instead of acting.
    bool levelOpened = false;
    // Pointer and keyboard taken for the stroke alone.
    bool strokePointerGrab = false;
    bool strokeKeyboardGrab = false;
    // The buttons held when place() read the pointer.
    unsigned int pointerButtons = 0;
    // Held back by the display delay: not mapped yet.
    bool heldBack = false;
    // Opened by a key trigger: the first level sits left of the pointer.
    bool strokeByKey = false;
    // Into a sub menu reached by a stroke: from where the level above began
    // to where it committed, on the root.
    bool trail = false;
    MarkingGesture::Point trailFrom;
    MarkingGesture::Point trailTo;
    std::unique_ptr<ArgbSurface> trailDot;
    std::unique_ptr<ArgbSurface> trailRing;
    double trailFactor = 0;  // the scale the marks were made at

    const Settings &settings;
    MenuStore &store;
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
    // The dpi Xft takes fonts at without resources: the screen's.
    double screenDpi = 0;
    std::map<double, std::unique_ptr<Stage>> stages;
    Stage *stage = nullptr;
    // Made when a binding starts typing: what keys type.
    std::unique_ptr<KeyText> keys;
    // Control, Alt, Meta, Super, Hyper: held, keys do not type.
    unsigned int commandMask = 0;
    // Keys whose press the typing took: their releases go nowhere else.
    std::bitset<256> typingKeys;
    // A frame was drawn since the outline last followed the selection.
    bool outlineDue = false;
};

}  // namespace Rondure
