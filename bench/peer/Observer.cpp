// Timing openings from outside the menu programs, through XTest and DAMAGE.
#include "Observer.h"

#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <thread>

namespace RondurePeer {

namespace {

double since(Clock::time_point start) {
    // The steady clock does not jump when the system time is set, so differences stay valid as
    // durations.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

KeyCode keyCode(Display *display, const char *key) {
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
    // An unknown key name and a key absent from the server's keyboard map both end up as code 0,
    // so this one check covers both.
    if (!code)
        throw std::runtime_error(std::string("no key code for ") + key);
    return code;
}

}  // namespace

Observer::Observer(const std::string &name, Contender &watched)
    : connection(XOpenDisplay(name.c_str())), contender(watched),
      tracing(getenv("PEER_TRACE") != nullptr) {
    if (!connection)
        throw std::runtime_error("the observer cannot open " + name);
    int damageError;
    if (!XDamageQueryExtension(connection, &damageEvent, &damageError))
        throw std::runtime_error("no DAMAGE extension");
    // This reports only windows created from now on, so a lasting menu that already exists has to
    // be tracked by hand below.
    XSelectInput(connection, DefaultRootWindow(connection), SubstructureNotifyMask);
    if (Window lasting = contender.lastingMenu())
        track(lasting);
    // The round trip makes sure the server has handled the event selection before the caller
    // presses a key.
    XSync(connection, False);
}

Observer::~Observer() { XCloseDisplay(connection); }

void Observer::track(Window window) {
    // A second Damage on the same window would report each drawing twice and overwrite the handle
    // of the first.
    if (damages.count(window))
        return;
    // Once a window manager reparents the window into a frame, the root no longer reports its
    // mapping; this selection still does. A window may therefore announce one map twice.
    XSelectInput(connection, window, StructureNotifyMask);
    // NonEmpty sends one report when the damage goes from empty to non-empty, then stays silent
    // until it is subtracted. That is why open and countFrames clear it.
    damages[window] = XDamageCreate(connection, window, XDamageReportNonEmpty);
}

bool Observer::next(XEvent &event) {
    // XPending does not block, and with an empty queue it flushes the output, so requests queued
    // by track are sent before the callers poll.
    if (!XPending(connection))
        return false;
    XNextEvent(connection, &event);
    if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(connection))
        track(event.xcreatewindow.window);
    // The server frees a window's damage with the window.
    if (event.type == DestroyNotify)
        damages.erase(event.xdestroywindow.window);
    return true;
}

// The deadline is checked between attempts, so the last one may run past 20 s. False means either
// that no attempt opened the menu or that the opened one did not close.
bool Observer::warmUp(const char *key) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        Opening opening;
        if (open(key, opening, 1.0))
            return close(opening);
    }
    return false;
}

bool Observer::open(const char *key, Opening &opening, double seconds, double mapSeconds) {
    XTestFakeMotionEvent(connection, DefaultScreen(connection), 500, 400, CurrentTime);
    // Damage left from earlier drawing would keep the new first frame from being reported.
    for (auto &[window, damage] : damages)
        XDamageSubtract(connection, damage, None, None);
    // After the round trip, all reports caused before the clearing are in the queue, and the loop
    // below discards them so none passes for the new frame.
    XSync(connection, False);
    XEvent event;
    while (next(event)) {
    }
    KeyCode code = keyCode(connection, key);
    // Callers may pass the same Opening to several tries, so a failed one must not leave old
    // values behind.
    opening = Opening();
    bool mapped = false, drawn = false;
    const auto start = Clock::now();
    opening.pressed = start;
    XTestFakeKeyEvent(connection, code, True, CurrentTime);
    XFlush(connection);
    const auto deadline = start + std::chrono::microseconds(long(seconds * 1e6));
    // With seconds 10 and mapSeconds 0.05, a press that maps no menu is given up after 50 ms,
    // while one that does has the full 10 s to draw. With mapSeconds 0 both limits are 10 s.
    const auto mapDeadline =
        mapSeconds > 0 && mapSeconds < seconds ? start + std::chrono::microseconds(long(mapSeconds * 1e6))
                                               : deadline;
    auto traceEnd = deadline;
    while (Clock::now() < (drawn ? traceEnd : mapped ? deadline : mapDeadline)) {
        while (next(event)) {
            double at = since(start);
            if (event.type == MapNotify && !mapped) {
                Window window = event.xmap.window;
                if (contender.isMenu(connection, window)) {
                    opening.menu = window;
                    opening.toMap = at;
                    mapped = true;
                }
                if (tracing)
                    fprintf(stderr, "  %9.0f us map 0x%lx%s\n", at * 1e6, window, mapped ? " (menu)" : "");
            } else if (event.type == damageEvent + XDamageNotify) {
                auto &notice = reinterpret_cast<XDamageNotifyEvent &>(event);
                // Only damage on the window already accepted at its map counts, so toFrame is
                // never less than toMap.
                bool menu = mapped && notice.drawable == opening.menu;
                if (menu && !drawn) {
                    opening.toFrame = at;
                    drawn = true;
                    traceEnd = Clock::now() + std::chrono::milliseconds(400);
                }
                if (tracing) {
                    fprintf(stderr, "  %9.0f us damage 0x%lx %dx%d+%d+%d%s\n", at * 1e6,
                            notice.drawable, notice.area.width, notice.area.height,
                            notice.area.x, notice.area.y, menu ? " (menu)" : "");
                    // Re-arm to see the frames that follow.
                    XDamageSubtract(connection, notice.damage, None, None);
                }
            } else if (tracing && event.type == CreateNotify) {
                fprintf(stderr, "  %9.0f us create 0x%lx %dx%d\n", at * 1e6,
                        event.xcreatewindow.window, event.xcreatewindow.width,
                        event.xcreatewindow.height);
            }
            if (drawn && !tracing)
                break;
        }
        if (drawn && !tracing)
            break;
        // The queue is empty here, so poll wakes on new data from the server, and the 20 ms limit
        // makes the loop look at its deadline again.
        pollfd descriptor{ConnectionNumber(connection), POLLIN, 0};
        poll(&descriptor, 1, 20);
    }
    // Reached on success and on timeout alike, so the key is up before the next press, and the
    // release falls outside the timing.
    XTestFakeKeyEvent(connection, code, False, CurrentTime);
    XFlush(connection);
    if (tracing) {
        // Whether the open menu holds the keyboard and the pointer.
        Window root = DefaultRootWindow(connection);
        // A grab attempt from this client fails with AlreadyGrabbed when another client holds the
        // device; one that succeeds is undone at once.
        int keyboard = XGrabKeyboard(connection, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        int pointer = XGrabPointer(connection, root, False, 0, GrabModeAsync, GrabModeAsync, None,
                                   None, CurrentTime);
        XUngrabKeyboard(connection, CurrentTime);
        XUngrabPointer(connection, CurrentTime);
        XSync(connection, False);
        fprintf(stderr, "%s: map %.0f us, first frame %.0f us; keyboard %s, pointer %s\n",
                contender.name().c_str(), opening.toMap * 1e6, opening.toFrame * 1e6,
                keyboard == AlreadyGrabbed ? "grabbed" : "free", pointer == AlreadyGrabbed ? "grabbed" : "free");
    }
    return drawn;
}

bool Observer::close(const Opening &opening) {
    // Gnome-Pie takes keys through the focus, not a grab: an Escape sent
    // before the window manager has focused its window is lost, so repeat it.
    KeyCode escape = keyCode(connection, "Escape");
    bool closed = false;
    // Each attempt waits up to a second, so a menu that refuses to close costs about five seconds
    // before false is returned.
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        XTestFakeKeyEvent(connection, escape, True, CurrentTime);
        XTestFakeKeyEvent(connection, escape, False, CurrentTime);
        XFlush(connection);
        closed = contender.waitClosed(connection, opening.menu, 1.0);
    }
    // The same pause for both programs, outside any timing, so the next
    // opening does not meet the end of this one.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XSync(connection, False);
    XEvent event;
    // Draining through next also drops destroyed windows from damages, so the next open does not
    // subtract damage that is gone.
    while (next(event)) {
    }
    return closed;
}

// Drawings that fall between a report and its subtraction merge into one, so the result counts
// reports, not drawing requests.
int Observer::countFrames(Window menu, double seconds) {
    int frames = 0;
    // The damage still holds the opening's frames: clear it, or no report comes.
    auto tracked = damages.find(menu);
    if (tracked != damages.end())
        XDamageSubtract(connection, tracked->second, None, None);
    XFlush(connection);
    const auto end = Clock::now() + std::chrono::microseconds(long(seconds * 1e6));
    XEvent event;
    while (Clock::now() < end) {
        while (next(event)) {
            if (event.type != damageEvent + XDamageNotify)
                continue;
            auto &notice = reinterpret_cast<XDamageNotifyEvent &>(event);
            if (notice.drawable == menu)
                ++frames;
            // Subtracting re-arms the report, for other windows as well as the menu.
            XDamageSubtract(connection, notice.damage, None, None);
        }
        XFlush(connection);
        pollfd descriptor{ConnectionNumber(connection), POLLIN, 0};
        // The wait can overrun the end by up to 50 ms, so a caller computing rates should measure
        // the elapsed time itself, as resting does.
        poll(&descriptor, 1, 50);
    }
    return frames;
}

bool Observer::viewable(Window window) {
    XWindowAttributes attributes;
    // The call returns zero for a window that no longer exists, and the attributes are then not
    // read. IsViewable also requires every ancestor to be mapped.
    return XGetWindowAttributes(connection, window, &attributes) &&
           attributes.map_state == IsViewable;
}

}  // namespace RondurePeer
