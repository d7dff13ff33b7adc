// A private Xvfb (and optionally openbox and xcompmgr) for one test process.
#pragma once

#include <X11/Xlib.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace RondureTest {

struct XServerOptions {
    bool windowManager = false;  // start openbox and wait until it manages
    bool compositor = false;     // start xcompmgr (implies nothing else)
    int width = 1024;
    int height = 768;
    int depth = 24;
    int desktops = 4;            // number of desktops openbox keeps
    std::vector<std::string> serverArguments{};  // appended to Xvfb's, e.g. {"-extension", "Composite"}
};

// Starts Xvfb on a free display number (-displayfd), sets DISPLAY for this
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

    // Starts openbox (if not yet) and waits for _NET_SUPPORTING_WM_CHECK.
    void startWindowManager(int desktops = 4);
    void stopWindowManager();
    // Starts xcompmgr and waits until it owns _NET_WM_CM_S0.
    void startCompositor();

    // Ends Xvfb at once, as a crash or a logout would. The test's own
    // connection is closed first (display() is null from then on), so the
    // test process does not meet the loss itself.
    void killServer();

    // Writes a PNG screenshot of the root window (via imagemagick import).
    void screenshot(const std::string &path) const;

private:
    void waitUntilManaging();

    pid_t serverPid = -1;
    pid_t wmPid = -1;
    pid_t compositorPid = -1;
    int displayNumber = -1;
    std::string displayName;
    std::string previousDisplay;
    bool hadDisplay = false;
    Display *connection = nullptr;
    std::string configDir;
};

// Counts X errors seen on connections that use the tolerant handler.
int xErrorCount();
// Installs a handler that records errors instead of aborting (for tests that
// provoke errors on purpose); the strict handler fails the current test.
void useStrictXErrors();
void useTolerantXErrors();

}  // namespace RondureTest
