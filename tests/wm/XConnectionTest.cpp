// The tolerant error handler: vanished windows are passed over, and other
// errors are reported without ending the program, or end it when strict.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"
#include "WmHelpers.h"
#include "wm/WindowManager.h"
#include "wm/XConnection.h"

using namespace RondureTest;
using namespace WmTest;
using Rondure::XErrorHandler;
namespace WM = Rondure::WindowManager;

namespace {

using Connection = std::unique_ptr<Display, int (*)(Display *)>;

// Provokes X errors on a connection of the program's own and checks what the handler prints,
// whether the process lives on, and how soon an activation wait ends. Each test starts a server
// first, since a null display name makes Xlib read DISPLAY, and installs the handler before it
// opens the program's connection. The strict case runs in forked children, because there the
// handler may end the process.
Connection openProgram() { return Connection(XOpenDisplay(nullptr), XCloseDisplay); }

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(XErrorHandler, QueriesAboutAVanishedWindowAreSilent) {
    XServer server;
    Window gone = plainWindow(server.display());
    XDestroyWindow(server.display(), gone);
    XSync(server.display(), False);
    XErrorHandler::install();
    Connection program = openProgram();
    Display *p = program.get();

    testing::internal::CaptureStderr();
    EXPECT_EQ(WM::getTitle(p, gone), "");
    // With nothing readable the defaults apply: an empty title, desktop 0, and a window without a
    // known type counts as normal.
    EXPECT_EQ(WM::getDesktop(p, gone), 0u);
    EXPECT_TRUE(WM::isNormalWindow(p, gone));
    XClassHint hint;
    EXPECT_EQ(XGetClassHint(p, gone, &hint), 0);

    auto start = std::chrono::steady_clock::now();
    WM::activateWindow(p, gone);
    // Requests without a reply report their errors later; the sync brings them in before the
    // captured output is read.
    XSync(p, False);
    EXPECT_LT(secondsSince(start), 0.9) << "the wait must end when the window is gone";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XErrorHandler, OtherErrorsArePrintedWithTheirRequestAndTheProgramGoesOn) {
    XServer server;
    // The suite runs with strict errors; this is the daemon as users run it.
    unsetenv(XErrorHandler::strictVariable);
    XErrorHandler::install();
    Connection program = openProgram();
    Display *p = program.get();

    testing::internal::CaptureStderr();
    // This call waits for a reply, so the error has been handled by the time it returns and no
    // sync is needed.
    char *name = XGetAtomName(p, Atom(0x7ffffff));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(name, nullptr);
    EXPECT_NE(printed.find("BadAtom"), std::string::npos) << printed;
    // 17 is the core protocol's number for GetAtomName; core requests have minor code 0.
    EXPECT_NE(printed.find("request 17.0"), std::string::npos) << printed;
    EXPECT_EQ(WM::getTitle(p, server.root()), "");
}

TEST(XErrorHandler, ActivationWaitEndsWhenTheWindowVanishes) {
    XServer server;
    Display *d = server.display();
    Window refused = plainWindow(d);
    // Stand in for a window manager that takes the map request and never maps.
    XSelectInput(d, server.root(), SubstructureRedirectMask);
    XSync(d, False);
    XErrorHandler::install();

    // The parent blocks inside activateWindow, so another process has to destroy the window, 0.3
    // seconds later. It opens its own connection, as two processes writing to one inherited socket
    // would mix up the protocol stream.
    pid_t killer = fork();
    ASSERT_GE(killer, 0);
    if (killer == 0) {
        usleep(300000);
        Display *other = XOpenDisplay(nullptr);
        if (other) {
            XDestroyWindow(other, refused);
            XCloseDisplay(other);
        }
        // Leaves without running destructors or exit handlers, which belong to the parent's server
        // and test run.
        _exit(0);
    }
    Connection program = openProgram();
    auto start = std::chrono::steady_clock::now();
    WM::activateWindow(program.get(), refused);
    double seconds = secondsSince(start);
    int status = 0;
    waitpid(killer, &status, 0);
    // The lower bound shows that the call really waited for the window; a call that returned at
    // once would pass the upper bound alone.
    EXPECT_GE(seconds, 0.2);
    EXPECT_LT(seconds, 0.9) << "the wait went on after the window was destroyed";
}

// Strict, as under the test suite: a vanished window still passes, any other
// error ends the process at once with its own status, after the usual line.
TEST(XErrorHandler, StrictErrorsEndTheProcessUnlessAWindowVanished) {
    XServer server;
    Window gone = plainWindow(server.display());
    XDestroyWindow(server.display(), gone);
    XSync(server.display(), False);
    TempDir dir;
    const std::string errPath = dir.path() + "/stderr";
    struct Case {
        const char *name;
        void (*provoke)(Display *, Window);
        int status;
    } cases[] = {
        {"vanished window", [](Display *p, Window w) { XMapWindow(p, w); }, 0},
        {"bad atom", [](Display *p, Window) { XFree(XGetAtomName(p, Atom(0x7ffffff))); },
         XErrorHandler::strictExitStatus},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Standard error goes to a file because the output comes from another process.
            // Truncating it keeps one case's text out of the next.
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            setenv(XErrorHandler::strictVariable, "1", 1);
            XErrorHandler::install();
            Display *p = XOpenDisplay(nullptr);
            c.provoke(p, gone);
            // XMapWindow has no reply, so its error arrives only here. The exit with 0 below is
            // reached only if the handler returned.
            XSync(p, False);
            _exit(0);
        }
        int raw = 0;
        waitpid(child, &raw, 0);
        // A child killed by a signal has no exit status to compare.
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), c.status);
        const std::string printed = readFile(errPath);
        if (c.status == 0) {
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_NE(printed.find("X error: BadAtom"), std::string::npos) << printed;
            EXPECT_NE(printed.find(XErrorHandler::strictMessage), std::string::npos) << printed;
        }
    }
}
