// The tolerant error handler: vanished windows are passed over, and other
// errors are reported without ending the program.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <chrono>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "WmHelpers.h"
#include "wm/WindowManager.h"
#include "wm/XConnection.h"

using namespace RondureTest;
using namespace WmTest;
using Rondure::XErrorHandler;
namespace WM = Rondure::WindowManager;

namespace {

using Connection = std::unique_ptr<Display, int (*)(Display *)>;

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
    EXPECT_EQ(WM::getDesktop(p, gone), 0u);
    EXPECT_TRUE(WM::isNormalWindow(p, gone));
    XClassHint hint;
    EXPECT_EQ(XGetClassHint(p, gone, &hint), 0);

    auto start = std::chrono::steady_clock::now();
    WM::activateWindow(p, gone);
    XSync(p, False);
    EXPECT_LT(secondsSince(start), 0.9) << "the wait must end when the window is gone";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XErrorHandler, OtherErrorsArePrintedWithTheirRequestAndTheProgramGoesOn) {
    XServer server;
    XErrorHandler::install();
    Connection program = openProgram();
    Display *p = program.get();

    testing::internal::CaptureStderr();
    char *name = XGetAtomName(p, Atom(0x7ffffff));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(name, nullptr);
    EXPECT_NE(printed.find("BadAtom"), std::string::npos) << printed;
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

    pid_t killer = fork();
    ASSERT_GE(killer, 0);
    if (killer == 0) {
        usleep(300000);
        Display *other = XOpenDisplay(nullptr);
        if (other) {
            XDestroyWindow(other, refused);
            XCloseDisplay(other);
        }
        _exit(0);
    }
    Connection program = openProgram();
    auto start = std::chrono::steady_clock::now();
    WM::activateWindow(program.get(), refused);
    double seconds = secondsSince(start);
    int status = 0;
    waitpid(killer, &status, 0);
    EXPECT_GE(seconds, 0.2);
    EXPECT_LT(seconds, 0.9) << "the wait went on after the window was destroyed";
}
