// Strokes through the ring: the window's side of the gesture, from input events and the timer to grabs, sub rings and the trail.
#include "window/PieMenuWindow.h"

#include "config/Settings.h"
#include "imaging/ArgbSurface.h"
#include "window/WindowOutline.h"
#include "wm/Placement.h"

#include <X11/Xlib-xcb.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>

namespace Rondure {

namespace {

using Outcome = MarkingGesture::Outcome;
using Point = MarkingGesture::Point;

bool actsOnItems(Action action) {
    return action == Launch || action == ShowNext || action == ShowPrevious || action == Hide ||
           action == Close;
}

// The marks of the trail, light with a dark rim so that they show on any
// background; blended at a low opacity they stay in the background. A dot
// of the way, and a ring where the stroke committed.
std::unique_ptr<ArgbSurface> makeTrailMark(int edge, double inner, double light, double rim) {
    auto mark = std::make_unique<ArgbSurface>(edge, edge);
    auto *pixels = reinterpret_cast<uint32_t *>(mark->getData());
    const double middle = (edge - 1) / 2.0;
    for (int y = 0; y < edge; ++y)
        for (int x = 0; x < edge; ++x) {
            const double d = std::hypot(x - middle, y - middle);
            pixels[y * edge + x] = d < inner    ? 0
                                   : d <= light ? 0xffffffffu
                                   : d <= rim   ? 0xc0303030u
                                                : 0;
        }
    return mark;
}

}  // namespace

bool PieMenuWindow::strokeDeadline(MarkingGesture::Clock::time_point &due) const {
    return strokeInput != StrokeInput::Nothing && gesture.deadline(due);
}

bool PieMenuWindow::expireStroke() {
    if (strokeInput == StrokeInput::Nothing)
        return true;
    return onStroke(gesture.expire(MarkingGesture::Clock::now()));
}

void PieMenuWindow::takeStrokeGrabs(StrokeInput input) {
    // Leaving the ring's window closes nothing while the stroke runs, and
    // Escape must reach the daemon.
    if (grabsInput() || strokePointerGrab)
        return;
    xcb_connection_t *connection = XGetXCBConnection(display);
    const xcb_window_t root = xcb_window_t(DefaultRootWindow(display));
    xcb_discard_reply(connection,
                      xcb_grab_pointer(connection, 1, root,
                                       ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                       XCB_NONE, XCB_CURRENT_TIME)
                          .sequence);
    strokePointerGrab = true;
    // A key stroke's switch holds the keyboard already, when it has one.
    if (input == StrokeInput::Button || !keyboardGrabbed) {
        xcb_discard_reply(connection,
                          xcb_grab_keyboard(connection, 1, root, XCB_CURRENT_TIME,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
                              .sequence);
        strokeKeyboardGrab = true;
    }
}

void PieMenuWindow::beginStroke(StrokeInput input, Point at, bool opened) {
    takeStrokeGrabs(input);
    strokeInput = input;
    levelOpened = opened;
    gesture.begin(at, MarkingGesture::Clock::now(), stage->look.marking(menu.options().marking()),
                  !heldBack);
}

void PieMenuWindow::endStroke() {
    gesture.end();
    strokeInput = StrokeInput::Nothing;
    if (!grabsInput()) {
        if (strokePointerGrab)
            XUngrabPointer(display, CurrentTime);
        if (strokeKeyboardGrab)
            XUngrabKeyboard(display, CurrentTime);
    }
    strokePointerGrab = strokeKeyboardGrab = false;
}

bool PieMenuWindow::strokeEvent(XEvent &event, bool &open) {
    const auto now = MarkingGesture::Clock::now();
    const bool byButton = strokeInput == StrokeInput::Button;
    switch (event.type) {
    case MotionNotify:
    case EnterNotify: {
        const bool motion = event.type == MotionNotify;
        if (!motion && event.xcrossing.window != window)
            return true;
        if (!(motion ? event.xmotion.same_screen : event.xcrossing.same_screen))
            return true;
        const Point at = motion ? Point{event.xmotion.x_root, event.xmotion.y_root}
                                : Point{event.xcrossing.x_root, event.xcrossing.y_root};
        // A pause commits after the last motion.
        menu.userTime = motion ? event.xmotion.time : event.xcrossing.time;
        const Outcome outcome = gesture.motion(at, now);
        if (outcome.kind == Outcome::Nothing && !heldBack) {
            pointerAt(at.x, at.y);
            return true;
        }
        pointerFromRoot(at.x, at.y);
        open = onStroke(outcome);
        return true;
    }
    case ButtonRelease:
        if (!byButton)
            return false;
        if (event.xbutton.button == strokeButton) {
            if (event.xbutton.same_screen) {
                pointerFromRoot(event.xbutton.x_root, event.xbutton.y_root);
            }
            open = onStroke(gesture.release(pointerOnRoot(), now));
        }
        return true;
    case ButtonPress:
        return byButton;
    case LeaveNotify:
        return true;
    case KeyPress:
    case KeyRelease: {
        // Escape, or a key bound to Disappear, cancels at any point.
        bool cancel = event.type == KeyPress &&
                      event.xkey.keycode == XKeysymToKeycode(display, XK_Escape);
        for (const KeyAction &binding : settings.keyActions)
            cancel = cancel || (binding.action == Disappear && binding.eventType == event.type &&
                                XKeysymToKeycode(display, binding.keySym) == event.xkey.keycode);
        if (!cancel)
            return false;
        disappear();
        open = false;
        return true;
    }
    default:
        return false;
    }
}

bool PieMenuWindow::strokeKeysReleased() {
    const Point start = gesture.start();
    const Outcome outcome = gesture.release(pointerOnRoot(), MarkingGesture::Clock::now());
    if (outcome.kind == Outcome::Release) {
        release.disarm();
        if (!commitStroke(outcome, true))
            return false;
        // Still open (a sub menu): an ordinary menu from here on.
        if (keyboardGrabbed && !grabsInput()) {
            XUngrabKeyboard(display, CurrentTime);
            keyboardGrabbed = false;
        }
        return true;
    }
    // Let go without a stroke: as if there had been none.
    endStroke();
    if (releaseAction != NoAction) {
        const bool shown = !heldBack;
        heldBack = false;
        return actOnRelease(shown);
    }
    release.disarm();
    if (keyboardGrabbed && !grabsInput()) {
        XUngrabKeyboard(display, CurrentTime);
        keyboardGrabbed = false;
    }
    if (heldBack)
        reveal(start, strokeByKey);
    return true;
}

bool PieMenuWindow::onStroke(const Outcome &outcome) {
    switch (outcome.kind) {
    case Outcome::Nothing:
        return true;
    case Outcome::Show:
        reveal(outcome.at, strokeByKey);
        return true;
    case Outcome::Commit:
        return commitStroke(outcome, false);
    case Outcome::Release:
        return commitStroke(outcome, true);
    case Outcome::Click:
        endStroke();
        if (levelOpened) {
            // The ring stays for pointing and clicking.
            if (heldBack)
                reveal({outcome.at.x - outcome.dx, outcome.at.y - outcome.dy}, strokeByKey);
            return true;
        }
        // A click inside the ring, as ever.
        return perform(strokeAction);
    }
    return true;
}

bool PieMenuWindow::commitStroke(const Outcome &outcome, bool released) {
    const Point from = gesture.start();
    // Let go, a stroke back into the dead zone is the centre's; a pause or
    // a turn is always well away from the start.
    menu.selectedItem = released ? menu.settledSelection(menu.centerX + outcome.dx,
                                                         menu.centerY + outcome.dy)
                                 : menu.itemToward(outcome.dx, outcome.dy);
    if (!menu.selectedItem) {
        if (settings.centreAction == Settings::CentreAction::Disappear ||
            (menu.items && menu.items->empty())) {
            disappear();
            return false;
        }
        endStroke();
        if (heldBack)
            reveal(from, strokeByKey);
        else
            update();
        return true;
    }
    // A stroke goes into a sub menu whatever the button's action; a click
    // keeps the action's own rule.
    const Action action = menu.switchesMenu(Launch) ? Launch : strokeAction;
    // A sub ring on the screen moves to the pointer: the screen there is
    // read while the sub menu is made.
    const Point pointer = pointerOnRoot();
    const Rectangle subRing = placeMenu(pointer.x, pointer.y, width, height, 0,
                                        areaAt(pointer.x, pointer.y));
    if (!heldBack && menu.switchesMenu(action)) {
        // The outline is no part of the screen there; the next tick shows
        // it for the sub ring's selection.
        if (stage->outline) {
            stage->outline->hide();
            outlineDue = true;
        }
        readAhead(subRing.x, subRing.y);
    }
    if (!menu.changeMenu(action)) {
        disappear();
        menu.execute(action);
        return false;
    }
    // A sub menu: the ring moves to the pointer and the stroke goes on from
    // where it committed, with that menu's thresholds.
    trail = true;
    trailFrom = from;
    trailTo = outcome.at;
    strokeByKey = false;
    const MenuOptions &options = menu.options();
    // Over once let go, or in a menu without such strokes; the grabs go last.
    const bool over = released || !options.strokes.value ||
                      (strokeInput == StrokeInput::Keys && !options.keyStrokes.value);
    if (over)
        gesture.end();
    else
        gesture.descend(outcome.at, pointer, MarkingGesture::Clock::now(),
                        stage->look.marking(options.marking()));
    levelOpened = true;
    if (heldBack) {
        if (over)
            reveal(pointer, false);
        else if (gesture.shown())
            reveal(outcome.at, false);
    } else {
        placeAt(subRing, true);
        pointerFromRoot(pointer.x, pointer.y);
        int x, y;
        framePoint(x, y);
        menu.needsRedraw(x, y);
        drawFrame(x, y);
        XFlush(display);
    }
    if (over)
        endStroke();
    return true;
}

void PieMenuWindow::reveal(Point centre, bool byKey) {
    heldBack = false;
    centreGiven = true;
    centreX = centre.x;
    centreY = centre.y;
    place(byKey, pointerX, pointerY);
    centreGiven = false;
    showWindow();
    int x, y;
    framePoint(x, y);
    menu.needsRedraw(x, y);
    drawFrame(x, y);
    XFlush(display);
    if (!moving())
        menu.idle();
}

void PieMenuWindow::framePoint(int &x, int &y) const {
    if (gesture.state() != MarkingGesture::State::Stroking) {
        x = pointerX;
        y = pointerY;
        return;
    }
    const Point start = gesture.start();
    const Point at = pointerOnRoot();
    x = menu.centerX + (at.x - start.x);
    y = menu.centerY + (at.y - start.y);
}

void PieMenuWindow::drawTrail() {
    const double factor = stage->look.factor;
    if (!trailDot || trailFactor != factor) {
        trailFactor = factor;
        trailDot = makeTrailMark(Look::scaled(6, factor), -1, 1.6 * factor, 2.8 * factor);
        trailRing = makeTrailMark(Look::scaled(14, factor), 4.0 * factor, 5.2 * factor, 6.4 * factor);
    }
    // A ring where it committed, and from there back toward where the level
    // above began, dots that fade out by the window's edge.
    const MarkingGesture::Point to = inFrame(trailTo.x, trailTo.y);
    const double toX = to.x, toY = to.y;
    const double wayX = double(trailFrom.x) - trailTo.x, wayY = double(trailFrom.y) - trailTo.y;
    const double length = std::hypot(wayX, wayY);
    const int ringHalf = trailRing->getWidth() / 2;
    menu.blender.blend(*trailRing, int(std::lround(toX)) - ringHalf, int(std::lround(toY)) - ringHalf,
                       150);
    const int half = trailDot->getWidth() / 2;
    const double reach = std::hypot(double(width), double(height)) / 2;
    const int spacing = Look::scaled(8, factor);
    for (int step = 2; step * spacing <= length && step * spacing <= reach; ++step) {
        const double t = step * spacing / length;
        const int x = int(std::lround(toX + wayX * t)) - half;
        const int y = int(std::lround(toY + wayY * t)) - half;
        if (x + 2 * half < 0 || y + 2 * half < 0 || x >= width || y >= height)
            break;
        const int opacity = 150 - int(90 * (step * spacing) / reach);
        menu.blender.blend(*trailDot, x, y, std::max(opacity, 40));
    }
}

void PieMenuWindow::startStrokeAtPress(const XButtonEvent &press) {
    if (!press.same_screen || !menu.options().strokes.value)
        return;
    for (const ButtonAction &binding : settings.buttonActions) {
        if (binding.button != press.button)
            continue;
        // Only a button that acts on an item strokes toward one.
        if (!actsOnItems(binding.action))
            return;
        strokeButton = press.button;
        strokeAction = binding.action;
        beginStroke(StrokeInput::Button, {press.x_root, press.y_root}, false);
        return;
    }
}

bool PieMenuWindow::releaseQueued(unsigned int button) {
    struct Search {
        unsigned int button;
        bool found;
        static Bool test(Display *, XEvent *event, XPointer argument) {
            auto *search = reinterpret_cast<Search *>(argument);
            if (event->type == ButtonRelease && event->xbutton.button == search->button)
                search->found = true;
            return False;  // only looks
        }
    } search{button, false};
    XEvent event;
    XCheckIfEvent(display, &event, Search::test, reinterpret_cast<XPointer>(&search));
    return search.found;
}

Action PieMenuWindow::buttonAction(unsigned int button) const {
    for (const ButtonAction &binding : settings.buttonActions)
        if (binding.button == button)
            return binding.action;
    return Launch;
}

}  // namespace Rondure
