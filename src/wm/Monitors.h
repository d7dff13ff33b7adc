// The monitors of the default screen, kept up to date from the server's events.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <vector>

#include "wm/Placement.h"

namespace Rondure {

// Where the monitors came from.
enum class MonitorSource {
    RandR,     // the active monitors of RandR 1.5
    Xinerama,  // the heads of an active Xinerama that reports more of them than RandR
    Screen     // neither told anything usable: the whole screen is one monitor
};

// The monitor rectangles of the default screen. They are read when the
// object is made, again by watch(), and after that only when handle() sees
// an event that tells of a change: asking for them sends no request.
//
// What the server sends (found with Xorg 21.1 and the dummy driver):
// - RRSetMonitor and RRDeleteMonitor (xrandr --setmonitor, --delmonitor)
//   send no RandR event at all, only a ConfigureNotify on the root window
//   with its size unchanged (Xvfb does the same).
// - Each request that changes modes, CRTCs or the screen size (an output
//   switched on or off, a mode set, a screen plugged in and enabled, a new
//   framebuffer size) sends RRScreenChangeNotify, an RRNotify for the CRTC
//   and each output it touched, and a ConfigureNotify on the root window.
//   xrandr --output --mode that also resizes the screen makes three such
//   requests, the middle one without a CRTC: eight of the events selected
//   here for one command.
// Output events alone change no active monitor, so they are not selected.
// Only the first event of such a burst makes a new read, see handle().
class Monitors {
public:
    explicit Monitors(Display *display);
    virtual ~Monitors() {}
    Monitors(const Monitors &) = delete;
    Monitors &operator=(const Monitors &) = delete;

    // Selects the events that tell of a change: StructureNotify on the root
    // window, added to what this client selected there before (a later
    // XSelectInput on the root must keep it), and the RandR screen and CRTC
    // events. Reads the monitors again, so that no change between the
    // first read and the selection is missed.
    void watch();
    // For each event of the loop: true when it tells of a monitor change
    // (the monitors are then read again, unless a read sent after the event
    // was generated already shows it), false for any other event, which
    // costs nothing.
    bool handle(const XEvent &event);

    // Never empty; in the order the server gave.
    const std::vector<Rectangle> &list() const { return monitors; }
    // The monitor that holds the point, or the nearest one when the point
    // lies outside all (a dead area between monitors of different sizes).
    const Rectangle &at(int x, int y) const { return monitors[monitorIndexAt(monitors, x, y)]; }
    std::size_t indexAt(int x, int y) const { return monitorIndexAt(monitors, x, y); }
    // The RandR name of monitor `index` of list(); "" for those of Xinerama
    // and the whole screen.
    const std::string &name(std::size_t index) const { return names[index]; }
    MonitorSource source() const { return from; }
    // The pixels per millimetre of monitor `index` of list() as RandR
    // reports its size; 0 where it reports none (and for Xinerama's heads
    // and the whole screen).
    double density(std::size_t index) const { return densities[index]; }
    // How often the monitors were read from the server.
    unsigned long reads() const { return readCount; }

    // Keeps of the reported rectangles those that make sense: clipped to
    // the screen; empty ones, ones off the screen and absurd values (beyond
    // the protocol's 16 bits) dropped; at most 64.
    static std::vector<Rectangle> usable(const std::vector<Rectangle> &reported,
                                         const Rectangle &screen);
    // Xinerama wins when it has more heads than RandR, RandR when it has
    // any; else the whole screen. Both lists already usable().
    static MonitorSource choose(const std::vector<Rectangle> &randr,
                                const std::vector<Rectangle> &xinerama);
    // The index of the first rectangle that holds the point, else of the
    // nearest one (the first of equally near ones). `rectangles` not empty.
    static std::size_t monitorIndexAt(const std::vector<Rectangle> &rectangles, int x, int y);

private:
    void read();

    Display *display;
    Window root;
    bool hasRandR = false;       // the extension, for its events
    bool hasRandRMonitors = false;  // version 1.5 or later
    int randrEventBase = 0;
    bool hasXinerama = false;
    // Events generated before the server handled this request are shown
    // by the last read.
    unsigned long readSerial = 0;
    unsigned long readCount = 0;
    MonitorSource from = MonitorSource::Screen;
    std::vector<Rectangle> monitors;
    std::vector<std::string> names;  // one per monitor
    std::vector<double> densities;   // one per monitor
};

}  // namespace Rondure
