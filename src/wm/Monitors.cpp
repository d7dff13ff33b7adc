// Monitor rectangles from RandR 1.5 or Xinerama, with the whole screen as fallback.
#include "wm/Monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace Rondure {

namespace {

constexpr std::size_t maxMonitors = 64;

// Coordinates are INT16 and sizes CARD16 in the protocol; anything else
// did not come from a sane server.
bool withinProtocol(const Rectangle &r) {
    return r.x >= -32768 && r.x <= 32767 && r.y >= -32768 && r.y <= 32767 && r.width > 0 &&
           r.width <= 65535 && r.height > 0 && r.height <= 65535;
}

// Exact for every point of the protocol; long double keeps points far
// beyond it from overflowing.
long double distanceSquared(const Rectangle &r, int x, int y) {
    long long right = (long long)r.x + r.width - 1;
    long long bottom = (long long)r.y + r.height - 1;
    long double dx = x < r.x ? (long long)r.x - x : x > right ? x - right : 0;
    long double dy = y < r.y ? (long long)r.y - y : y > bottom ? y - bottom : 0;
    return dx * dx + dy * dy;
}

// Across the width, else the height; 0 for no size, or one no monitor has
// (below 1 or above 100000 millimetres).
double pixelsPerMillimetre(int width, int millimetresWide, int height, int millimetresHigh) {
    auto sane = [](int pixels, int millimetres) { return pixels > 0 && millimetres >= 1 && millimetres <= 100000; };
    if (sane(width, millimetresWide))
        return double(width) / millimetresWide;
    if (sane(height, millimetresHigh))
        return double(height) / millimetresHigh;
    return 0.0;
}

}  // namespace

Monitors::Monitors(Display *display_) : display(display_), root(DefaultRootWindow(display_)) {
    // Asked through Xlib first: libXrandr asked about a server without the
    // extension keeps a record for the display that nothing frees.
    int opcode, errorBase, major = 0, minor = 0;
    if (XQueryExtension(display, RANDR_NAME, &opcode, &randrEventBase, &errorBase) &&
        XRRQueryVersion(display, &major, &minor)) {
        hasRandR = true;
        hasRandRMonitors = major > 1 || (major == 1 && minor >= 5);
    }
    int eventBase;
    hasXinerama = XineramaQueryExtension(display, &eventBase, &errorBase);
    read();
}

void Monitors::watch() {
    XWindowAttributes attributes;
    long mask = StructureNotifyMask;
    if (XGetWindowAttributes(display, root, &attributes))
        mask |= attributes.your_event_mask;
    XSelectInput(display, root, mask);
    if (hasRandR)
        XRRSelectInput(display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask);
    read();
}

bool Monitors::handle(const XEvent &event) {
    bool change;
    if (event.type == ConfigureNotify)
        change = event.xconfigure.window == root;
    else if (hasRandR && event.type == randrEventBase + RRScreenChangeNotify)
        change = reinterpret_cast<const XRRScreenChangeNotifyEvent &>(event).root == root;
    else if (hasRandR && event.type == randrEventBase + RRNotify)
        change = reinterpret_cast<const XRRNotifyEvent &>(event).subtype == RRNotify_CrtcChange;
    else
        change = false;
    if (!change)
        return false;
    // Keeps Xlib's idea of the screen size right for everyone who asks it.
    if (hasRandR)
        XRRUpdateConfiguration(const_cast<XEvent *>(&event));
    // The serial of an event is that of the last request of ours the server
    // had handled when it made the event. A read whose first request came
    // later already saw what the event tells.
    if (event.xany.serial >= readSerial)
        read();
    return true;
}

void Monitors::read() {
    ++readCount;

    // The screen size from the server, not from Xlib: the events that
    // would update Xlib's may still be on their way.
    Rectangle screen{0, 0, DisplayWidth(display, DefaultScreen(display)),
                     DisplayHeight(display, DefaultScreen(display))};
    Window rootReturn;
    int x, y;
    unsigned width, height, border, depth;
    if (XGetGeometry(display, root, &rootReturn, &x, &y, &width, &height, &border, &depth))
        screen = Rectangle{0, 0, int(std::clamp(width, 1u, 65535u)),
                           int(std::clamp(height, 1u, 65535u))};
    // The reply (or error) of the first request makes this its serial.
    readSerial = XLastKnownRequestProcessed(display);

    std::vector<Rectangle> randr;
    std::vector<std::string> randrNames;
    std::vector<double> randrDensities;
    if (hasRandRMonitors) {
        int count = 0;
        XRRMonitorInfo *info = XRRGetMonitors(display, root, True, &count);
        std::vector<Atom> atoms;
        // Taken one by one, so that each name stays with its rectangle.
        for (int i = 0; info && i < count && randr.size() < maxMonitors; ++i) {
            std::vector<Rectangle> one =
                usable({Rectangle{info[i].x, info[i].y, info[i].width, info[i].height}}, screen);
            if (one.empty())
                continue;
            randr.push_back(one.front());
            atoms.push_back(info[i].name);
            randrDensities.push_back(pixelsPerMillimetre(info[i].width, info[i].mwidth, info[i].height,
                                                          info[i].mheight));
        }
        if (info)
            XRRFreeMonitors(info);
        // All names in one round trip; a monitor without one gets "".
        std::vector<char *> texts(atoms.size(), nullptr);
        bool named = !atoms.empty() && XGetAtomNames(display, atoms.data(), int(atoms.size()),
                                                     texts.data());
        for (char *text : texts) {
            randrNames.push_back(named && text ? text : "");
            if (text)
                XFree(text);
        }
    }
    std::vector<Rectangle> xinerama;
    if (hasXinerama && XineramaIsActive(display)) {
        int count = 0;
        XineramaScreenInfo *info = XineramaQueryScreens(display, &count);
        for (int i = 0; info && i < count; ++i)
            xinerama.push_back(
                Rectangle{info[i].x_org, info[i].y_org, info[i].width, info[i].height});
        if (info)
            XFree(info);
        xinerama = usable(xinerama, screen);
    }

    from = choose(randr, xinerama);
    if (from == MonitorSource::Xinerama)
        monitors = std::move(xinerama);
    else if (from == MonitorSource::RandR)
        monitors = std::move(randr);
    else
        monitors = {screen};
    if (from == MonitorSource::RandR) {
        names = std::move(randrNames);
        densities = std::move(randrDensities);
    } else {
        names.assign(monitors.size(), std::string());
        densities.assign(monitors.size(), 0.0);
    }
}

std::vector<Rectangle> Monitors::usable(const std::vector<Rectangle> &reported,
                                        const Rectangle &screen) {
    std::vector<Rectangle> kept;
    for (const Rectangle &r : reported) {
        if (kept.size() == maxMonitors)
            break;
        if (!withinProtocol(r))
            continue;
        Rectangle visible = intersection(r, screen);
        if (!visible.empty())
            kept.push_back(visible);
    }
    return kept;
}

MonitorSource Monitors::choose(const std::vector<Rectangle> &randr,
                               const std::vector<Rectangle> &xinerama) {
    if (xinerama.size() > randr.size())
        return MonitorSource::Xinerama;
    if (!randr.empty())
        return MonitorSource::RandR;
    return MonitorSource::Screen;
}

std::size_t Monitors::monitorIndexAt(const std::vector<Rectangle> &rectangles, int x, int y) {
    std::size_t best = 0;
    long double bestDistance = -1;
    for (std::size_t i = 0; i < rectangles.size(); ++i) {
        long double distance = distanceSquared(rectangles[i], x, y);
        if (distance == 0)
            return i;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace Rondure
