// Private X server per test process: Xvfb, openbox, xcompmgr as children.
// gtest must come before Xlib, which defines Bool as a macro.
#include <gtest/gtest.h>

#include "XServer.h"

#include <X11/Xatom.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TempDir.h"
#include "Wait.h"

namespace RondureTest {

namespace {

int errorCount = 0;

int strictHandler(Display *display, XErrorEvent *event) {
    char text[256];
    XGetErrorText(display, event->error_code, text, sizeof(text));
    ++errorCount;
    ADD_FAILURE() << "X error on the test's connection: " << text << " (request "
                  << int(event->request_code) << ", resource 0x" << std::hex
                  << event->resourceid << ")";
    return 0;
}

int tolerantHandler(Display *, XErrorEvent *) {
    ++errorCount;
    return 0;
}

// Forks and execs argv; the child dies with the test process.
pid_t spawn(const std::vector<std::string> &args, int keepFd = -1) {
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + strerror(errno));
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        if (!getenv("RONDURE_TEST_VERBOSE"))
            dup2(devnull, 2);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                close(fd);
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t &pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    bool ended = waitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 3.0, 1000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

Atom atom(Display *d, const char *name) { return XInternAtom(d, name, False); }

bool rootHasProperty(Display *d, const char *name) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    bool found = XGetWindowProperty(d, DefaultRootWindow(d), atom(d, name), 0, 1, False,
                                    AnyPropertyType, &type, &format, &items, &after,
                                    &data) == Success &&
                 type != None;
    if (data)
        XFree(data);
    return found;
}

}  // namespace

int xErrorCount() { return errorCount; }
void useStrictXErrors() { XSetErrorHandler(strictHandler); }
void useTolerantXErrors() { XSetErrorHandler(tolerantHandler); }

XServer::XServer(const XServerOptions &options) {
    const char *old = getenv("DISPLAY");
    hadDisplay = old != nullptr;
    if (old)
        previousDisplay = old;

    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) +
                         "x" + std::to_string(options.depth);
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten",
                                     "tcp", "-noreset", "-screen", "0", screen, "+extension",
                                     "RENDER", "+extension", "Composite"};
    args.insert(args.end(), options.serverArguments.begin(), options.serverArguments.end());
    serverPid = spawn(args, fds[1]);
    close(fds[1]);

    // Xvfb writes the display number it chose once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        stop(serverPid);
        throw std::runtime_error("Xvfb did not report a display number");
    }
    displayNumber = std::stoi(number);
    displayName = ":" + number;
    // Only this process and its children see the private server.
    setenv("DISPLAY", displayName.c_str(), 1);

    connection = XOpenDisplay(displayName.c_str());
    if (!connection) {
        stop(serverPid);
        throw std::runtime_error("cannot open the private display " + displayName);
    }
    useStrictXErrors();

    if (options.windowManager)
        startWindowManager(options.desktops);
    if (options.compositor)
        startCompositor();
}

XServer::~XServer() {
    stop(compositorPid);
    stopWindowManager();
    if (connection)
        XCloseDisplay(connection);
    stop(serverPid);
    if (hadDisplay)
        setenv("DISPLAY", previousDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (!configDir.empty())
        removeTree(configDir);
}

void XServer::killServer() {
    if (connection)
        XCloseDisplay(connection);
    connection = nullptr;
    if (serverPid > 0) {
        kill(serverPid, SIGKILL);
        waitpid(serverPid, nullptr, 0);
        serverPid = -1;
    }
}

void XServer::startWindowManager(int desktops) {
    if (wmPid > 0)
        return;
    if (configDir.empty())
        configDir = makeTempDir("rondure-wm");
    std::string rc = configDir + "/rc.xml";
    std::ofstream(rc) << "<?xml version=\"1.0\"?>\n"
                         "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                         "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
                         "  <placement><policy>Smart</policy></placement>\n"
                         "  <desktops><number>" << desktops << "</number></desktops>\n"
                         "</openbox_config>\n";
    wmPid = spawn({"openbox", "--sm-disable", "--config-file", rc});
    bool ready = waitFor([&] {
        XSync(connection, False);
        return rootHasProperty(connection, "_NET_SUPPORTING_WM_CHECK") &&
               rootHasProperty(connection, "_NET_CLIENT_LIST") &&
               rootHasProperty(connection, "_NET_NUMBER_OF_DESKTOPS");
    }, 10.0);
    if (!ready)
        throw std::runtime_error("openbox did not start on " + displayName);
    waitUntilManaging();
}

void XServer::waitUntilManaging() {
    // openbox announces itself before it handles map requests and drops the
    // ones that come too early, so map a probe until it is managed.
    Window probe = XCreateSimpleWindow(connection, root(), 0, 0, 10, 10, 0, 0, 0);
    int tries = 0;
    auto managed = [&] {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        bool found = false;
        if (XGetWindowProperty(connection, root(), atom(connection, "_NET_CLIENT_LIST"), 0, 65536,
                               False, XA_WINDOW, &type, &format, &items, &after,
                               &data) == Success &&
            data && format == 32) {
            auto *ids = reinterpret_cast<unsigned long *>(data);
            for (unsigned long i = 0; i < items; ++i)
                found = found || ids[i] == probe;
        }
        if (data)
            XFree(data);
        return found;
    };
    bool ok = waitFor([&] {
        if (tries++ % 50 == 0) {
            XMapWindow(connection, probe);
            XSync(connection, False);
        }
        return managed();
    }, 10.0);
    XDestroyWindow(connection, probe);
    XSync(connection, False);
    if (!ok || !waitFor([&] { return !managed(); }))
        throw std::runtime_error("openbox did not manage a probe window on " + displayName);
}

void XServer::stopWindowManager() {
    stop(wmPid);
}

void XServer::startCompositor() {
    if (compositorPid > 0)
        return;
    compositorPid = spawn({"xcompmgr"});
    std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(connection));
    Atom cm = atom(connection, selection.c_str());
    bool ready = waitFor([&] { return XGetSelectionOwner(connection, cm) != None; }, 10.0);
    if (!ready)
        throw std::runtime_error("xcompmgr did not take " + selection);
}

void XServer::screenshot(const std::string &path) const {
    std::string command = "import -display " + displayName + " -window root '" + path + "'";
    if (system(command.c_str()) != 0)
        throw std::runtime_error("screenshot failed: " + command);
}

}  // namespace RondureTest
