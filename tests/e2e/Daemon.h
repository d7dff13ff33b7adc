// A real rondure daemon on the test's private server, and what tests read of the screen.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "XServer.h"

namespace RondureTest {

// A solid square PNG of one straight-alpha colour 0xAARRGGBB.
void writeIcon(const std::string &path, int size, uint32_t argb);

// An icon of a test's own: its name and the one opaque colour 0xRRGGBB by
// which the screen tells it apart.
struct ColourIcon {
    const char *name;
    uint32_t rgb;
};
// A 64-pixel NAME.png of each icon in DIR/icons/, made if need be; that
// directory, ending in "/".
std::string writeColourIcons(const TempDir &dir, const ColourIcon *icons, size_t count);
template <size_t N>
std::string writeColourIcons(const TempDir &dir, const ColourIcon (&icons)[N]) {
    return writeColourIcons(dir, icons, N);
}

// Starts `rondure -r <dir>/rondurerc` with HOME at dir and waits until its
// menu window exists, which the daemon creates after grabbing its triggers.
// XDG_DATA_HOME, XDG_DATA_DIRS, XDG_CONFIG_HOME and XDG_CACHE_HOME point
// into dir unless `environment` sets them.
class Daemon {
public:
    // `binary` empty: the rondure of this build.
    Daemon(const XServer &server, const TempDir &dir, const std::string &configuration,
           const std::map<std::string, std::string> &environment = {},
           const std::string &binary = std::string());
    virtual ~Daemon();
    Daemon(const Daemon &) = delete;
    Daemon &operator=(const Daemon &) = delete;

    pid_t pid() const { return daemonPid; }
    bool alive();
    // SIGTERM, then the exit status (-1 when it does not end in time).
    int stop(double seconds = 10.0);
    std::string err() const { return launcher->err(); }
    const std::string &socketPath() const { return socket; }
    const std::string &configurationPath() const { return configuration; }

    // The daemon's override-redirect dock window; 0 until it exists.
    Window menuWindow() const { return window; }
    bool mapped() const;
    // Waits for the next map of the menu window, however short it stays.
    bool waitOpened(double seconds = 5.0);
    // The maps of the menu window so far that no waitOpened took.
    int mapsNotWaitedFor();
    // Waits until the window is unmapped and the daemon waits for triggers
    // again (it closes the window before it takes the triggers back).
    bool waitClosed(double seconds = 5.0);
    // True while the daemon sleeps in its wait without a time-out, which it
    // enters only with its triggers grabbed and no menu shown.
    bool idle() const;
    // Idle with nothing left to do: no child (the renderer drawing ahead
    // has ended) and no timer armed (no drawing is about to start).
    bool settled() const;
    // strace -c -f of the daemon over `seconds`, its report written to
    // `report`: the calls of its total line, 0 when it saw none, -1 when
    // strace cannot run. The report belongs outside the configuration's
    // directory, whose changes wake the daemon.
    long systemCallsDuring(double seconds, const std::string &report) const;
    // Root position of the menu window.
    void position(int &x, int &y) const;
    // A second start with "-m [menu]"; returns its exit status.
    int show(const std::string &menuName = "") const;

private:
    void reapOthers() const;

    const XServer &server;
    std::string configuration;
    std::string socket;
    std::unique_ptr<ChildProcess> launcher;
    pid_t daemonPid = -1;
    Window window = 0;
    int maps = 0;
    std::map<std::string, std::string> environment;
};

// The root's pixels in a rectangle, as 0xRRGGBB, read with XGetImage.
class Snapshot {
public:
    Snapshot(Display *display, int x, int y, int width, int height);
    uint32_t at(int x, int y) const { return pixels[size_t(y - top) * width + (x - left)]; }
    // Scaling may leave a solid colour a few steps off, so a pixel counts as
    // rgb when every channel lies within `tolerance` of it.
    static bool near(uint32_t pixel, uint32_t rgb, int tolerance = 6);
    int count(uint32_t rgb) const;
    // Bounding box of the pixels of rgb; false when there are none.
    bool bounds(uint32_t rgb, int &x0, int &y0, int &x1, int &y1) const;

    int left, top, width, height;
    std::vector<uint32_t> pixels;
};

// What a test asks at its end of the daemon it started: that it still runs,
// that a SIGTERM ends it with status 0 and, unless told otherwise, that it
// wrote nothing on its standard error.
enum class Stderr { empty, unchecked };
void expectHealthyStop(Daemon &daemon, Stderr output = Stderr::empty);

// The 256-pixel square (or `edge`, for a scaled ring) at the menu window
// once it shows what `ready` looks for and three readings in a row agree,
// so that an opening or a spin is over: on a loaded machine the daemon can
// miss a tick or two between two readings. After five seconds, the last
// reading as it is.
Snapshot steadyRing(Display *display, const Daemon &daemon,
                    const std::function<bool(const Snapshot &)> &ready = nullptr, int edge = 256);
// With RONDURE_TEST_SCREENSHOTS set, a picture of the screen named after the
// running test and `suffix`, for whoever looks.
void screenshotForReview(const XServer &server, const std::string &suffix);

// The root's _NET_ACTIVE_WINDOW.
Window activeWindow(Display *display);
// WM_STATE of a client: 1 normal, 3 iconic, -1 none.
long wmState(Display *display, Window window);

}  // namespace RondureTest
