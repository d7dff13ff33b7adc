// Showing, placing and driving the ring: grabs, pointer motion, the idle tick, the title plate, actions.
#include "window/PieMenuWindow.h"

#include "base/Utf8.h"
#include "config/Settings.h"
#include "imaging/ArgbSurface.h"
#include "imaging/Cartouche.h"
#include "imaging/XSurface.h"
#include "text/Text.h"
#include "window/Hotspot.h"
#include "wm/ModMask.h"
#include "menu/MenuStore.h"
#include "menu/OpeningScale.h"
#include "wm/DesktopScale.h"
#include "wm/Monitors.h"
#include "wm/Placement.h"
#include "wm/WindowManager.h"
#include "wm/WindowModel.h"

#include <X11/Xlib-xcb.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <climits>
#include <new>

namespace Rondure {

namespace {

// The largest edge of an X window.
const int largestEdge = 32767;

// Runs before the window is made, so a size that cannot work is refused
// without X errors: the ring's own rule for small windows, and for large
// ones the limit of X and a frame whose bytes must fit in an int.
void checkSize(int width, int height) {
    PieLayout ring(width, height);
    if (width > largestEdge || height > largestEdge || 4LL * width * height > INT_MAX)
        throw "window too large";
}

const Settings &checkedSize(const Settings &settings) {
    checkSize(settings.width, settings.height);
    return settings;
}

// What Xft takes points at without an Xft.dpi resource.
double screenDpiOf(Display *display) {
    const int screen = DefaultScreen(display);
    const int millimetres = DisplayHeightMM(display, screen);
    return millimetres > 0 ? DisplayHeight(display, screen) * 25.4 / millimetres : 0.0;
}

// The modifiers under which keys do not type but act as bound.
unsigned int commandModifiers(Display *display) {
    ModMask masks(display);
    unsigned int mask = ControlMask;
    for (const char *name : {"Alt", "Meta", "Super", "Hyper"})
        mask |= masks.getMaskByName(name);
    return mask;
}

// Where the plate has no room for all that was typed, its end is what the
// user looks at: the first character goes (a byte of text not in UTF-8).
void dropFirstCharacter(std::string &text) {
    const size_t length = utf8SequenceLength(text, 0);
    text.erase(0, length ? length : 1);
}

}  // namespace

PieMenuWindow::PieMenuWindow(Display *display_, const Settings &settings_, MenuStore &store_,
                             WindowModel &windows)
    : TransparentWindow(display_, checkedSize(settings_)), settings(settings_), store(store_),
      menu(display_, settings_, store_, windows, *surface), release(display_),
      screenDpi(screenDpiOf(display_)) {
    stage = &stageAt(1.0);
    // Entering tells where the pointer is once the window is mapped below it.
    XSelectInput(display, window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | EnterWindowMask | LeaveWindowMask);
    WindowManager::setWindowType(display, window, "_NET_WM_WINDOW_TYPE_DOCK");
    // Opening a font first reads the whole font configuration, which would
    // cost the first opening more than all else it does: done now, at the
    // start. A font that cannot be had is told at the first title instead.
    if (settings.showTitle || settings.bindsFilter()) {
        try {
            openTitleFont();
        } catch (const char *) {
        }
    }
    if (settings.bindsFilter()) {
        commandMask = commandModifiers(display);
        keys = std::make_unique<KeyText>(display, window, commandMask);
    }
}

PieMenuWindow::Stage::~Stage() {
    delete text;
    if (titlePixmap)
        XFreePixmap(display, titlePixmap);
    for (auto &entry : cartouches)
        delete entry.second;
}

PieMenuWindow::Stage &PieMenuWindow::stageAt(double factor) {
    std::unique_ptr<Stage> &made = stages[factor];
    if (made)
        return *made;
    const Look look = Look::of(settings, factor, screenDpi);
    try {
        checkSize(look.width, look.height);
    } catch (const char *) {
        stages.erase(factor);
        return stageAt(1.0);
    }
    made = std::make_unique<Stage>(display, look);
    if (settings.outline)
        made->outline = std::make_unique<WindowOutline>(display, settings.outlineArgb(),
                                                        settings.cartoucheColor, look.outlineWidth);
    return *made;
}

void PieMenuWindow::useFactor(double factor) {
    Stage &next = stageAt(factor);
    // Every opening's icons come from the map of its scale.
    store.useFactor(next.look.factor);
    if (&next == stage)
        return;
    if (stage->outline)
        stage->outline->hide();
    resize(next.look.width, next.look.height);
    menu.reshape(width, height);
    menu.hintSize = next.look.hintSize;
    stage = &next;
}

void PieMenuWindow::prepareScales() {
    Stage *was = stage;
    for (double factor : factorsInUse(settings, scale, monitors)) {
        Stage &next = stageAt(factor);
        store.iconMapAt(next.look.factor);
        if ((settings.showTitle || settings.bindsFilter()) && !next.text) {
            // As the constructor does for the first.
            stage = &next;
            try {
                openTitleFont();
            } catch (const char *) {
            }
        }
    }
    stage = was;
}

void PieMenuWindow::openTitleFont() {
    // Of the size of the window at this stage's factor.
    if (!stage->titlePixmap)
        stage->titlePixmap = XCreatePixmap(display, window, unsigned(stage->look.width),
                                           unsigned(stage->look.height), surface->getImage()->depth);
    if (!stage->titlePixmap)
        throw "out of memory";
    stage->text = new (std::nothrow) Text(display, stage->titlePixmap, surface->getVisual(), stage->look.font);
    if (!stage->text)
        throw "out of memory";
}

PieMenuWindow::~PieMenuWindow() = default;

bool PieMenuWindow::grabsInput() const {
    return settings.fitts || !settings.keyActions.empty() || settings.keyNumbers != NoAction ||
           settings.bindsFilter();
}

void PieMenuWindow::readPointer() {
    if (!pointerReading)
        pointerReading.emplace(display, 0);
    const int x = pointerReading->rootX, y = pointerReading->rootY;
    useFactor(openingFactor(settings, scale, monitors ? monitors->indexAt(x, y) : 0));
    menu.pointerMonitor = areaAt(x, y);
    menu.scopeWidened = false;
}

Rectangle PieMenuWindow::areaAt(int rootX, int rootY) const {
    const int screen = DefaultScreen(display);
    return monitors ? monitors->at(rootX, rootY)
                    : Rectangle{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

bool PieMenuWindow::preview(const std::string &menuName, MenuItems &copies) {
    const Rectangle monitor = menu.pointerMonitor;
    const bool widened = menu.scopeWidened;
    Hotspot pointer(display, 0);
    menu.pointerMonitor = areaAt(pointer.rootX, pointer.rootY);
    menu.scopeWidened = false;
    const bool found = menu.preview(menuName, copies);
    menu.pointerMonitor = monitor;
    menu.scopeWidened = widened;
    return found;
}

void PieMenuWindow::picturesArrived() {
    if (!menu.picturesArrived())
        return;
    menu.lastX = menu.lastY = -1;
    update();
}

bool PieMenuWindow::makeAtPointer(const std::string &menuName, bool byKey, bool readAhead) {
    openedByHold = false;
    trail = false;
    strokeByKey = byKey;
    readPointer();
    if (readAhead)
        readScreenAhead(byKey);
    if (!menu.make(menuName)) {
        pointerReading.reset();
        dropReadAhead();
        return false;
    }
    if (byKey)
        menu.turnToSelected();
    return true;
}

bool PieMenuWindow::show(const std::string &menuName, bool openedByKey) {
    if (!makeAtPointer(menuName, openedByKey, !heldBack)) {
        heldBack = false;
        return false;
    }
    appear(openedByKey);
    return true;
}

bool PieMenuWindow::showUntilRelease(const std::string &menuName, KeyCode key,
                                     unsigned int modifiers) {
    const MenuOptions &options = settings.optionsOf(menuName);
    releaseAction = options.releaseAction.value;
    const bool strokes = options.strokes.value && options.keyStrokes.value;
    if (releaseAction == NoAction)
        return strokes ? showForKeyStroke(menuName, key, modifiers) : show(menuName, true);
    if (!release.arm(key, modifiers))
        return show(menuName, true);
    keyboardGrabbed = true;
    const bool held = release.held();
    if (strokes && held)
        takeStrokeGrabs(StrokeInput::Keys);
    if (!makeAtPointer(menuName, true, held && !(strokes && options.markingDelay.value > 0))) {
        disappear();
        return false;
    }
    if (held) {
        heldBack = strokes && options.markingDelay.value > 0;
        appear(true);
        if (strokes) {
            strokeAction = releaseAction;
            beginStroke(StrokeInput::Keys, pointerOnRoot(), true);
        }
        return true;
    }
    // Let go before the ring could appear, as a quick tap does: the item it
    // would have selected takes the action, and nothing flashes.
    place(true, pointerX, pointerY);
    return actOnRelease(false);
}

bool PieMenuWindow::showForKeyStroke(const std::string &menuName, KeyCode key,
                                     unsigned int modifiers) {
    // The switch's answers are taken once the first frame is out: they
    // cost the opening no round trip of its own.
    release.request(key, modifiers);
    keyboardGrabbed = true;
    takeStrokeGrabs(StrokeInput::Keys);
    pointerReading.reset();
    heldBack = settings.optionsOf(menuName).markingDelay.value > 0;
    if (!makeAtPointer(menuName, true, !heldBack)) {
        disappear();
        return false;
    }
    appear(true);
    strokeAction = Launch;
    beginStroke(StrokeInput::Keys, pointerOnRoot(), true);
    const bool armed = release.collect();
    if (armed && release.held())
        return true;
    // Let go already (a quick tap), or the keyboard is another program's:
    // an ordinary ring.
    const MarkingGesture::Point start = gesture.start();
    release.disarm();
    if (!armed || !grabsInput()) {
        if (armed)
            XUngrabKeyboard(display, CurrentTime);
        keyboardGrabbed = false;
    }
    endStroke();
    if (heldBack)
        reveal(start, true);
    return true;
}

bool PieMenuWindow::actOnRelease(bool shown) {
    release.disarm();
    menu.selectedItem = menu.settledSelection(pointerX, pointerY);
    if (!perform(releaseAction))
        return false;
    // Still open (a sub menu): an ordinary menu from here on.
    if (keyboardGrabbed && !grabsInput()) {
        XUngrabKeyboard(display, CurrentTime);
        keyboardGrabbed = false;
    }
    if (!shown)
        appear(true);
    return true;
}

bool PieMenuWindow::showAt(const std::string &menuName, int rootX, int rootY,
                           unsigned int button) {
    const MenuOptions &options = settings.optionsOf(menuName);
    const bool strokes = options.strokes.value;
    heldBack = strokes && options.markingDelay.value > 0;
    if (strokes) {
        takeStrokeGrabs(StrokeInput::Button);
        // Read after the grab, so that no motion falls between the two.
        pointerReading.reset();
    }
    centreGiven = true;
    centreX = rootX;
    centreY = rootY;
    const bool shown = show(menuName, false);
    centreGiven = false;
    if (!shown) {
        endStroke();
        return false;
    }
    if (!strokes) {
        openedByHold = true;
        return true;
    }
    strokeButton = button;
    strokeAction = buttonAction(button);
    beginStroke(StrokeInput::Button, {rootX, rootY}, true);
    // The pointer may have left the press already: a drag opens a hold
    // trigger's ring.
    const auto now = MarkingGesture::Clock::now();
    if (!onStroke(gesture.motion(pointerOnRoot(), now)))
        return false;
    // A press let go before the grab took the pointer is told by the
    // reading, or waits in the queue.
    if (button >= 1 && button <= 5 && !(pointerButtons & (Button1Mask << (button - 1))) &&
        !releaseQueued(button)) {
        if (!onStroke(gesture.release(pointerOnRoot(), now)))
            return false;
    }
    update();
    return true;
}

void PieMenuWindow::appear(bool byKey) {
    if (grabsInput()) {
        // Nothing reads the grabs' answers; waiting for them, as Xlib does,
        // would cost two round trips before the first frame.
        xcb_connection_t *connection = XGetXCBConnection(display);
        xcb_discard_reply(connection,
                          xcb_grab_keyboard(connection, 1, DefaultRootWindow(display), XCB_CURRENT_TIME,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
                              .sequence);
        xcb_discard_reply(connection,
                          xcb_grab_pointer(connection, 1, DefaultRootWindow(display),
                                           ButtonPressMask | ButtonReleaseMask |
                                               PointerMotionMask,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                           XCB_NONE, XCB_CURRENT_TIME)
                              .sequence);
    }
    place(byKey, pointerX, pointerY);
    // Shown once the pointer rests (strokes).
    if (heldBack) {
        dropReadAhead();
        return;
    }
    showWindow();
    // The first frame goes out with the map instead of a tick later, and
    // an action that comes before the first tick finds a selection. The
    // pointer was read a moment ago to place the window: no second query.
    int x, y;
    framePoint(x, y);
    if (menu.needsRedraw(x, y))
        drawFrame(x, y);
    XFlush(display);
    // A ring that does not animate gets no tick to do it in.
    if (!moving())
        menu.idle();
}

void PieMenuWindow::place(bool byKey, int &inWindowX, int &inWindowY) {
    // The reading the menu was made for; once.
    if (!pointerReading)
        pointerReading.emplace(display, 0);
    const Hotspot pointer = *pointerReading;
    pointerReading.reset();
    menu.windowBelowPointer = pointer.child;
    pointerButtons = pointer.mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask |
                                     Button5Mask);
    placeAt(placement(pointer, byKey), false);
    const MarkingGesture::Point at = inFrame(pointer.rootX, pointer.rootY);
    inWindowX = at.x;
    inWindowY = at.y;
}

Rectangle PieMenuWindow::placement(const Hotspot &pointer, bool byKey) const {
    const Rectangle area = areaAt(pointer.rootX, pointer.rootY);
    const int atX = centreGiven ? centreX : pointer.rootX;
    const int atY = centreGiven ? centreY : pointer.rootY;
    return placeMenu(atX, atY, width, height, byKey ? menu.maxRadius : 0, area);
}

void PieMenuWindow::readScreenAhead(bool byKey) {
    const Rectangle at = placement(*pointerReading, byKey);
    readAhead(at.x, at.y);
}

void PieMenuWindow::placeAt(const Rectangle &placed, bool shown) {
    if (shown)
        moveShown(placed.x, placed.y);
    else
        moveWindow(placed.x, placed.y);
    originX = placed.x;
    originY = placed.y;
}

void PieMenuWindow::disappear() {
    if (stage->outline)
        stage->outline->hide();
    outlineDue = false;
    typingKeys.reset();
    if (grabsInput() || strokePointerGrab)
        XUngrabPointer(display, CurrentTime);
    if (grabsInput() || keyboardGrabbed || strokeKeyboardGrab)
        XUngrabKeyboard(display, CurrentTime);
    keyboardGrabbed = false;
    strokePointerGrab = strokeKeyboardGrab = false;
    gesture.end();
    strokeInput = StrokeInput::Nothing;
    heldBack = false;
    trail = false;
    openedByHold = false;
    release.disarm();
    hideWindow();
    // Gone from the screen before a window is activated or a command runs.
    XFlush(display);
}

void PieMenuWindow::update() {
    if (heldBack)
        return;
    if (outlineDue) {
        outlineDue = false;
        updateOutline();
    }
    int x, y;
    framePoint(x, y);
    if (menu.needsRedraw(x, y))
        drawFrame(x, y);
    // Work put off for the first frame (pictures for the disk cache) is done
    // once the ring rests.
    if (!moving())
        menu.idle();
}

bool PieMenuWindow::moving() const {
    if (heldBack)
        return false;
    int x, y;
    framePoint(x, y);
    return menu.radius < menu.maxRadius || menu.spinning() || menu.lastX != x || menu.lastY != y ||
           outlineDue;
}

void PieMenuWindow::pointerAt(int rootX, int rootY) {
    pointerFromRoot(rootX, rootY);
    // While the ring animates the tick draws; and of motions queued one
    // after another only the last is drawn.
    if (menu.radius < menu.maxRadius || menu.spinning())
        return;
    if (XEventsQueued(display, QueuedAlready) > 0) {
        XEvent next;
        XPeekEvent(display, &next);
        if (next.type == MotionNotify)
            return;
    }
    update();
}

void PieMenuWindow::drawFrame(int x, int y) {
    clear();
    if (trail)
        drawTrail();
    menu.draw(x, y);
    // What is typed shows also where titles do not.
    if (settings.showTitle || menu.filtering())
        drawTitle();
    else
        flush();
    // At the next tick: the server draws the ring before it maps the
    // outline's sides, and an opening's first frame waits for neither.
    if (stage->outline)
        outlineDue = true;
}

void PieMenuWindow::updateOutline() {
    WindowOutline *outline = stage->outline.get();
    if (!outline)
        return;
    const MenuItem *item = menu.selectedItem;
    const Window target = item ? item->peekNextWindow() : 0;
    const bool was = outline->shown();
    const Rectangle before = outline->area();
    // The window manager's frame, followed by the model from its events.
    const TopLevel top = target ? menu.windows->topLevelOf(target) : TopLevel();
    if (top.window != None && top.viewable)
        outline->show({top.x, top.y, top.width + 2 * top.border, top.height + 2 * top.border},
                      window);
    else
        outline->hide();
    if (outline->shown() == was && (!was || outline->area() == before))
        return;
    // The menu hides what lies below it, its copy of the screen included:
    // the frame goes into the copy, and the next tick draws it in.
    if (!isCompositing()) {
        paintBelow(outline->paints());
        menu.lastX = menu.lastY = -1;
    }
}

bool PieMenuWindow::processEvent(XEvent &event) {
    // What an action starts carries the time of the user's event.
    if (event.type == KeyPress || event.type == KeyRelease)
        menu.userTime = event.xkey.time;
    else if (event.type == ButtonPress || event.type == ButtonRelease)
        menu.userTime = event.xbutton.time;
    if (strokeInput != StrokeInput::Nothing) {
        bool open = true;
        if (strokeEvent(event, open))
            return open;
    }
    if (release.armed() && (event.type == KeyPress || event.type == KeyRelease)) {
        // Before the bindings: the trigger's key and the modifiers belong to the switch.
        switch (release.step(event.xkey)) {
        case ReleaseSwitch::Step::Next:
            menu.spin(-1);
            return true;
        case ReleaseSwitch::Step::Previous:
            menu.spin(1);
            return true;
        case ReleaseSwitch::Step::Released:
            if (strokeInput == StrokeInput::Keys)
                return strokeKeysReleased();
            return actOnRelease(true);
        case ReleaseSwitch::Step::Other:
            break;
        }
    }
    switch (event.type) {
    case ButtonRelease:
        if (openedByHold && event.xbutton.same_screen) {
            pointerFromRoot(event.xbutton.x_root, event.xbutton.y_root);
            menu.selectedItem = menu.settledSelection(pointerX, pointerY);
        }
        for (const ButtonAction &binding : settings.buttonActions)
            if (binding.button == event.xbutton.button)
                return perform(binding.action);
        return true;
    case KeyPress:
    case KeyRelease: {
        bool open = true;
        if (menu.filtering() && keys && filterKey(event, open))
            return open;
        for (const KeyAction &binding : settings.keyActions)
            if (binding.eventType == event.type &&
                XKeysymToKeycode(display, binding.keySym) == event.xkey.keycode)
                return perform(binding.action);
        if (event.type == KeyPress && numberKey(event.xkey, open))
            return open;
        return true;
    }
    case ButtonPress:
        startStrokeAtPress(event.xbutton);
        return true;
    case MotionNotify:
        if (event.xmotion.same_screen)
            pointerAt(event.xmotion.x_root, event.xmotion.y_root);
        return true;
    case EnterNotify:
        if (event.xcrossing.window == window && event.xcrossing.same_screen)
            pointerAt(event.xcrossing.x_root, event.xcrossing.y_root);
        return true;
    case LeaveNotify:
        // A grab of the pointer (a stroke's) moves it nowhere.
        if (event.xcrossing.window == window && event.xcrossing.mode != NotifyGrab &&
            !settings.fitts) {
            disappear();
            return false;
        }
        return true;
    default:
        return true;
    }
}

bool PieMenuWindow::typesText(const XEvent &event) {
    if (!menu.filtering() || !keys || (event.type != KeyPress && event.type != KeyRelease))
        return false;
    return typingKeys.test(event.xkey.keycode) || keys->types(event.xkey);
}

bool PieMenuWindow::filterKey(XEvent &event, bool &open) {
    XKeyEvent &key = event.xkey;
    KeySym symbol = NoSymbol;
    if (event.type == KeyRelease) {
        // Released keys that typed, or that the typing took, go nowhere else.
        if (typingKeys.test(key.keycode) || keys->types(key)) {
            typingKeys.reset(key.keycode);
            return true;
        }
        return false;
    }
    if (keys->composing(event)) {
        typingKeys.set(key.keycode);
        return true;
    }
    const std::string typed = keys->typed(key, symbol);
    if (!typed.empty()) {
        typingKeys.set(key.keycode);
        menu.typeIntoFilter(typed);
        update();
        return true;
    }
    if (key.state & commandMask)
        return false;
    switch (symbol) {
    case XK_Escape:
        // A first Escape gives the whole ring back; the next one acts as bound.
        typingKeys.set(key.keycode);
        menu.endFilter();
        update();
        return true;
    case XK_BackSpace:
        typingKeys.set(key.keycode);
        // Nothing left to erase: the typing ends.
        if (!menu.eraseFromFilter())
            menu.endFilter();
        update();
        return true;
    case XK_Return:
    case XK_KP_Enter:
        for (const KeyAction &binding : settings.keyActions)
            if (XKeysymToKeycode(display, binding.keySym) == key.keycode)
                return false;
        // Unbound, it does what most often ends typing: go to the window,
        // or start the launcher.
        typingKeys.set(key.keycode);
        open = perform(ShowNext);
        return true;
    default:
        return false;
    }
}

bool PieMenuWindow::numberKey(XKeyEvent &key, bool &open) {
    if (settings.keyNumbers == NoAction)
        return false;
    const int digit = KeyText::digit(key);
    if (digit < 0)
        return false;
    // A digit beyond the items does nothing.
    if (MenuItem *item = menu.numberedItem(digit)) {
        menu.selectedItem = item;
        open = perform(settings.keyNumbers);
    }
    return true;
}

bool PieMenuWindow::perform(Action action) {
    switch (action) {
    case Launch:
    case ShowNext:
    case ShowPrevious:
    case Hide:
    case Close:
        if (!menu.selectedItem) {
            // Typing that matches nothing: keys act on nothing, and the
            // menu stays for the next key.
            if (menu.filtering())
                return true;
            if (settings.centreAction == Settings::CentreAction::Ignore)
                return true;
            if (settings.centreAction == Settings::CentreAction::Disappear)
                return perform(Disappear);
        }
        if (menu.changeMenu(action)) {
            // The old selection belongs to the ring just left; a frame now
            // gives the new ring its own before the next action comes.
            update();
            return true;
        }
        disappear();
        menu.execute(action);
        return false;
    case SpinUp:
        menu.turn(settings.spinStep);
        return true;
    case SpinDown:
        menu.turn(-settings.spinStep);
        return true;
    case SpinNext:
        menu.spin(1);
        return true;
    case SpinPrevious:
        menu.spin(-1);
        return true;
    case Disappear:
        disappear();
        return false;
    case ToggleScope:
        // Laid out again from the start, as a new ring.
        if (menu.toggleScope())
            update();
        return true;
    case Filter:
        if (keys && !menu.filtering()) {
            menu.startFilter();
            update();
        }
        return true;
    default:
        menu.execute(action);
        return true;
    }
}

void PieMenuWindow::drawTitle() {
    const bool typing = menu.filtering();
    std::string title = typing ? menu.filterText() + "_" : menu.getItemTitle();
    if (title.empty()) {
        flush();
        return;
    }
    if (!stage->text)
        openTitleFont();
    Text *text = stage->text;

    const int maxWidth = (width >> 1) - Look::scaled(40, stage->look.factor);
    Text::Metrics metrics = text->getMetrics(title);
    while (!title.empty() && metrics.width >= maxWidth) {
        if (typing)
            dropFirstCharacter(title);
        else
            Text::dropLastCharacter(title);
        metrics = text->getMetrics(title);
    }
    const int textWidth = title.empty() ? 0 : metrics.width;
    const int textX = title.empty() ? 0 : metrics.x;
    const Text::Metrics line = text->getMetrics("Ag");

    const int radius = stage->look.cartoucheRadius;
    std::map<int, Cartouche *> &cartouches = stage->cartouches;
    Cartouche *&plate = cartouches[textWidth];
    if (!plate) {
        // A radius near the int range would overflow the plate's size.
        long long plateWidth = textWidth + 3LL * radius;
        long long plateHeight = line.height + 3LL * radius;
        if (plateWidth > INT_MAX || plateHeight > INT_MAX) {
            cartouches.erase(textWidth);
            throw "out of memory";
        }
        try {
            plate = new Cartouche(int(plateWidth), int(plateHeight), radius,
                                  settings.cartoucheColor);
        } catch (...) {
            cartouches.erase(textWidth);
            throw;
        }
    }
    menu.blender.blend(*plate, (width - plate->getWidth()) >> 1,
                       (height - plate->getHeight()) >> 1, settings.cartoucheAlpha);

    const Pixmap titlePixmap = stage->titlePixmap;
    XPutImage(display, titlePixmap, gc, surface->getImage(), 0, 0, 0, 0, width, height);
    text->drawString(((width - textWidth) >> 1) + textX,
                     (radius >> 1) + line.y + ((height - line.height) >> 1), title);
    XCopyArea(display, titlePixmap, window, gc, 0, 0, width, height, 0, 0);
    if (isCompositing()) {
        XCopyArea(display, titlePixmap, alphaPixmap, gc, 0, 0, width, height, 0, 0);
        compose();
    }
}

}  // namespace Rondure
