// A private X server (Xvfb, a dummy Xorg or Xephyr), optionally with openbox or
// fluxbox and xcompmgr, for one test process.
#pragma once

#include <X11/Xlib.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace RondureTest {

enum class XServerKind {
    Xvfb,
    // Xorg with the dummy driver and one 1920x1080 mode on output DUMMY0
    // (DUMMY1 to DUMMY15 are unplugged): its RandR monitors, modes and
    // outputs can be changed with xrandr. Xvfb takes --setmonitor but keeps
    // nothing of it.
    // width, height, depth and serverArguments do not apply.
    XorgDummy,
    // Xephyr with two screens, 1280x800 and 1024x600 side by side, joined by
    // Xinerama, nested in a private Xvfb. RandR reports only the first.
    // width, height, depth and serverArguments do not apply.
    XephyrXinerama
};

// Thrown when the server cannot start on this machine at all (its program
// is missing, or it ends before it takes a display), so tests can skip.
struct XServerUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Which window manager startWindowManager runs, and with what configuration.
enum class WindowManagerKind {
    Openbox,          // openbox with a small rc.xml of the harness
    OpenboxDefaults,  // openbox with its packaged rc.xml, copied into a temporary directory
    FluxboxDefaults,  // fluxbox with HOME at a temporary directory, where it writes its defaults
};

struct XServerOptions {
    bool windowManager = false;  // start the window manager and wait until it manages
    bool compositor = false;     // start xcompmgr (implies nothing else)
    int width = 1024;
    int height = 768;
    int depth = 24;
    int desktops = 4;            // number of desktops openbox keeps
    std::vector<std::string> serverArguments{};  // appended to Xvfb's, e.g. {"-extension", "Composite"}
    WindowManagerKind windowManagerKind = WindowManagerKind::Openbox;
    XServerKind kind = XServerKind::Xvfb;  // tests list the fields above in order
    // The harness's openbox binds its built-in keys (Alt+Tab, Alt+F4, ...);
    // false: none, so that tests can take them.
    bool windowManagerKeys = true;
};

// Starts the server on a free display number (-displayfd), sets DISPLAY for this
// process only, and tears everything down in the destructor. Tests that fail
// with an exception still stop the server, because the fixture owns it.
// The display connection returned by display() uses a strict error handler:
// any X error from the test's own connection fails the test.
class XServer {
public:
    explicit XServer(const XServerOptions &options = XServerOptions());
    virtual ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    const std::string &name() const { return displayName; }
    Display *display() const { return connection; }
    Window root() const { return DefaultRootWindow(connection); }
    int number() const { return displayNumber; }
    bool hasWindowManager() const { return wmPid > 0; }

    // Starts the window manager of the options (if not yet) and waits for
    // _NET_SUPPORTING_WM_CHECK and a managed probe window. `desktops` is
    // for the harness's own openbox configuration; the others keep their
    // default number.
    void startWindowManager(int desktops = 4);
    void stopWindowManager();
    // Starts xcompmgr and waits until it owns _NET_WM_CM_S0.
    void startCompositor();

    // Ends Xvfb at once, as a crash or a logout would. The test's own
    // connection is closed first (display() is null from then on), so the
    // test process does not meet the loss itself.
    void killServer();

    // Paints the root in one pixel value (0xRRGGBB at depth 24), so that
    // what a window leaves of it can be told on the screen.
    void paintRoot(unsigned long pixel) const;
    // Writes a PNG screenshot of the root window (via imagemagick import).
    void screenshot(const std::string &path) const;
    // Runs xrandr on this display, e.g. {"--setmonitor", "L",
    // "1200/100x1080/100+0+0", "DUMMY0"}; throws with its error output
    // when it fails. Its changes are made when it returns.
    void xrandr(const std::vector<std::string> &arguments) const;

private:
    void startXvfb(const XServerOptions &options);
    void startXorgDummy();
    void startXephyrXinerama();
    void waitUntilManaging();

    pid_t serverPid = -1;
    pid_t hostPid = -1;  // the Xvfb that holds Xephyr's windows
    pid_t wmPid = -1;
    pid_t compositorPid = -1;
    int displayNumber = -1;
    std::string displayName;
    std::string previousDisplay;
    bool hadDisplay = false;
    Display *connection = nullptr;
    std::string configDir;
    std::string serverDir;  // Xorg's configuration and log
    WindowManagerKind windowManagerKind;
    bool windowManagerKeys;
};

// Starts a server into `pointer` (a std::unique_ptr<XServer>), or skips the
// test, saying why, when that server cannot run on this machine. For test
// bodies and SetUp; needs gtest.
#define RONDURE_START_OR_SKIP(pointer, options)                                  \
    try {                                                                        \
        pointer = std::make_unique<RondureTest::XServer>(options);               \
    } catch (const RondureTest::XServerUnavailable &unavailable) {               \
        GTEST_SKIP() << unavailable.what();                                      \
    }

// Counts X errors seen on connections that use the tolerant handler.
int xErrorCount();
// Installs a handler that records errors instead of aborting (for tests that
// provoke errors on purpose); the strict handler fails the current test.
void useStrictXErrors();
void useTolerantXErrors();

}  // namespace RondureTest
