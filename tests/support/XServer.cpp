// Private X server per test process: Xvfb, Xorg or Xephyr, a window manager and
// xcompmgr as children.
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "Wait.h"

namespace RondureTest {

namespace {

// Runs an X server and its helpers as child processes and connects the test to it. The order in
// the constructor matters: the server reports its display number, DISPLAY is set from it, the
// connection is opened, and only then do the window manager and the compositor start, since they
// find the server through DISPLAY. Each of them counts as ready only once its effect can be seen
// on the server. A pid of -1 stands for a child that isn't running, which lets stop() be called
// again without harm. The error handlers and their count are shared by the whole process.
int errorCount = 0;

// Returning from the handler lets the test go on, where Xlib's default handler would exit the
// process. Errors arrive later than the request that caused them, so the failure may show up at a
// later Xlib call; the request code and resource help to find the real one.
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

using Environment = std::vector<std::pair<std::string, std::string>>;

// Forks and execs argv; the child dies with the test process.
pid_t spawn(const std::vector<std::string> &args, int keepFd = -1,
            const Environment &environment = {}) {
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + strerror(errno));
    if (pid == 0) {
        // The setting survives the exec, so the kernel kills the child even when the test process
        // crashes and no destructor runs.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        if (!getenv("RONDURE_TEST_VERBOSE"))
            dup2(devnull, 2);
        // Keeps the child from holding on to the test's X connections and pipes. keepFd is the
        // exception: the server needs it to report its display number.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                close(fd);
        // This runs after the fork, so the variables change for the child alone.
        for (const auto &[name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // _exit leaves out the exit handlers and the stdio buffers copied from the parent.
        // startServer() reads status 127 as a program that is not installed.
        _exit(127);
    }
    return pid;
}

// Takes the pid by reference and resets it to -1, so a later stop() returns at once and can't
// signal an unrelated process that got the same number.
void stop(pid_t &pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // With WNOHANG waitpid returns 0 while the child still runs and its pid once it has ended and
    // been reaped. After 3 s SIGKILL follows, which can't be ignored, so the second waitpid may
    // block.
    bool ended = waitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 3.0, 1000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

Atom atom(Display *d, const char *name) { return XInternAtom(d, name, False); }

std::string lastLines(const std::string &path, std::size_t count) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string text;
    // With 12 lines and a count of 8 this starts at index 4. The comparison comes first because
    // the unsigned subtraction would wrap around for a shorter file. A file that can't be opened
    // gives an empty text.
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        text += "\n  " + lines[i];
    return text;
}

// Starts a server (argv[0] is its program) with -displayfd and waits until
// it writes the display number it took, which it does once it accepts
// connections. A server that ends first cannot run here: XServerUnavailable,
// with the end of `log` if it keeps one.
int startServer(std::vector<std::string> args, pid_t &pid, const std::string &log = "",
                const Environment &environment = {}) {
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // Goes right behind the program name, ahead of the caller's arguments. The server inherits the
    // write end under the same number, as spawn() keeps that descriptor open.
    args.insert(args.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    pid = spawn(args, fds[1], environment);
    // The parent has to give up its copy of the write end, or read() would never see the end of
    // the pipe when the server dies.
    close(fds[1]);
    std::string number;
    bool ended = false;
    pollfd p{fds[0], POLLIN, 0};
    // The 10 s hold for each byte anew. A server that reports display 7 writes "7" and a newline,
    // which leaves the loop with number "7".
    while (poll(&p, 1, 10000) > 0) {
        char c;
        ssize_t n = read(fds[0], &c, 1);
        // The end of the pipe without a newline means the server has closed its end, which
        // normally happens because it exited.
        if (n <= 0) {
            ended = true;
            break;
        }
        if (c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty())
        return std::stoi(number);
    if (ended) {
        // Reaps the child here and clears the pid, so that no later stop() waits for it again.
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        std::string tail = log.empty() ? "" : lastLines(log, 8);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            throw XServerUnavailable(args[0] + " cannot start here: it is not installed");
        // A death by signal is shown as shells do it: signal 11 gives 139.
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        throw XServerUnavailable(args[0] + " cannot start here: it ended with status " +
                                 std::to_string(code) + " before it took a display" +
                                 (tail.empty() ? "" : "; the end of its log:" + tail));
    }
    // The server is still running but silent, so it has to be stopped. This throws a plain
    // runtime_error, which RONDURE_START_OR_SKIP doesn't catch: a hanging server fails the test
    // instead of skipping it.
    stop(pid);
    throw std::runtime_error(args[0] + " did not report a display number in 10 s");
}

// One 1920x1080 mode, no input devices and no GPU of the machine's: the
// server must neither touch the hardware nor read the machine's settings.
// Without GLX, whose software renderer alone takes a third of the start.
const char *dummyConfiguration = R"(Section "Module"
  Disable "glx"
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "AutoBindGPU" "false"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 32768
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
  EndSubSection
EndSection
)";

bool rootHasProperty(Display *d, const char *name) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    // The call also succeeds for a property that doesn't exist and then reports the type None,
    // hence the second check. One unit of data is enough, since only the presence counts.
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
// Xlib has one error handler per process, so this switches it for every open connection, not just
// for the one of an XServer.
void useStrictXErrors() { XSetErrorHandler(strictHandler); }
void useTolerantXErrors() { XSetErrorHandler(tolerantHandler); }

XServer::XServer(const XServerOptions &options)
    : windowManagerKind(options.windowManagerKind), windowManagerKeys(options.windowManagerKeys) {
    // An unset DISPLAY and an empty one are told apart, so that the destructor can restore either.
    const char *old = getenv("DISPLAY");
    hadDisplay = old != nullptr;
    if (old)
        previousDisplay = old;

    switch (options.kind) {
    case XServerKind::Xvfb:
        startXvfb(options);
        break;
    case XServerKind::XorgDummy:
        startXorgDummy();
        break;
    case XServerKind::XephyrXinerama:
        startXephyrXinerama();
        break;
    }
    displayName = ":" + std::to_string(displayNumber);
    // Only this process and its children see the private server.
    setenv("DISPLAY", displayName.c_str(), 1);

    connection = XOpenDisplay(displayName.c_str());
    // A constructor that throws gets no destructor call, so the children are stopped by hand.
    // stop() ignores hostPid when there is no host.
    if (!connection) {
        stop(serverPid);
        stop(hostPid);
        throw std::runtime_error("cannot open the private display " + displayName);
    }
    useStrictXErrors();

    if (options.windowManager)
        startWindowManager(options.desktops);
    if (options.compositor)
        startCompositor();
}

void XServer::startXvfb(const XServerOptions &options) {
    std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) +
                         "x" + std::to_string(options.depth);
    std::vector<std::string> args = {"Xvfb", "-nolisten", "tcp", "-noreset", "-screen", "0",
                                     screen, "+extension", "RENDER", "+extension", "Composite"};
    // The test's arguments come last, after the defaults they may want to change, such as
    // "-extension Composite" after "+extension Composite".
    args.insert(args.end(), options.serverArguments.begin(), options.serverArguments.end());
    displayNumber = startServer(args, serverPid);
}

void XServer::startXorgDummy() {
    serverDir = makeTempDir("rondure-xorg");
    writeFile(serverDir + "/xorg.conf", dummyConfiguration);
    // An empty directory in place of the machine's xorg.conf.d.
    std::string snippets = serverDir + "/xorg.conf.d";
    mkdir(snippets.c_str(), 0700);
    std::string log = serverDir + "/Xorg.log";
    // -sharevts and -novtswitch leave the machine's virtual consoles alone.
    std::vector<std::string> args = {"Xorg", "-config", serverDir + "/xorg.conf", "-configdir",
                                     snippets, "-noreset", "-nolisten", "tcp", "-sharevts",
                                     "-novtswitch", "-logfile", log};
    // The destructor won't run if the constructor throws, so the directory is removed here.
    // startServer() has already put the end of the log into its message by then.
    try {
        displayNumber = startServer(args, serverPid, log);
    } catch (...) {
        removeTree(serverDir);
        serverDir.clear();
        throw;
    }
}

void XServer::startXephyrXinerama() {
    // The host only has to hold the two windows. Neither needs GLX, whose
    // software renderer is much of their start.
    int host = startServer({"Xvfb", "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x800x24",
                            "-extension", "GLX"},
                           hostPid);
    std::vector<std::string> args = {"Xephyr", "-nolisten", "tcp", "-noreset", "-screen",
                                     "1280x800", "-screen", "1024x600", "+xinerama",
                                     "-extension", "GLX"};
    try {
        // Xephyr is a client of the host and must find it through DISPLAY. Only the child gets
        // that value; the test process is later pointed at Xephyr's own display.
        displayNumber = startServer(args, serverPid, "", {{"DISPLAY", ":" + std::to_string(host)}});
    } catch (...) {
        stop(hostPid);
        throw;
    }
}

XServer::~XServer() {
    // Clients go before their server, and the connection is closed while the server still answers,
    // because Xlib ends the process when it loses a connection in use. Xephyr likewise stops
    // before the host that shows its windows.
    stop(compositorPid);
    stopWindowManager();
    if (connection)
        XCloseDisplay(connection);
    stop(serverPid);
    stop(hostPid);
    if (hadDisplay)
        setenv("DISPLAY", previousDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (!configDir.empty())
        removeTree(configDir);
    if (!serverDir.empty())
        removeTree(serverDir);
}

void XServer::killServer() {
    if (connection)
        XCloseDisplay(connection);
    connection = nullptr;
    if (serverPid > 0) {
        // SIGKILL gives the server no chance to say goodbye to its clients. With serverPid at -1
        // the destructor skips the server and still stops the other children.
        kill(serverPid, SIGKILL);
        waitpid(serverPid, nullptr, 0);
        serverPid = -1;
    }
}

void XServer::startWindowManager(int desktops) {
    if (wmPid > 0)
        return;
    // The directory is kept when the window manager stops, so a restart uses it again and only the
    // destructor removes it.
    if (configDir.empty())
        configDir = makeTempDir("rondure-wm");
    std::string rc = configDir + "/rc.xml";
    switch (windowManagerKind) {
    case WindowManagerKind::Openbox:
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // on disk before openbox is started to read it.
        std::ofstream(rc) << "<?xml version=\"1.0\"?>\n"
                             "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                             "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
                             "  <placement><policy>Smart</policy></placement>\n"
                             "  <desktops><number>" << desktops << "</number></desktops>\n"
                          << (windowManagerKeys ? "" : "  <keyboard></keyboard>\n")
                          << "</openbox_config>\n";
        wmPid = spawn({"openbox", "--sm-disable", "--config-file", rc});
        break;
    case WindowManagerKind::OpenboxDefaults: {
        // A copy, so that nothing the window manager does reaches the file.
        std::ifstream packaged("/etc/xdg/openbox/rc.xml");
        if (!packaged)
            throw std::runtime_error("no /etc/xdg/openbox/rc.xml: is openbox installed?");
        std::ofstream(rc) << packaged.rdbuf();
        // HOME too, so no configuration of the machine's user is read.
        wmPid = spawn({"openbox", "--sm-disable", "--config-file", rc}, -1, {{"HOME", configDir}});
        break;
    }
    case WindowManagerKind::FluxboxDefaults:
        // Without ~/.fluxbox it writes its default configuration there.
        wmPid = spawn({"fluxbox"}, -1, {{"HOME", configDir}});
        break;
    }
    // XSync is a round trip that also brings in pending errors. All three properties must be
    // there, as they may be set one after another during the start.
    bool ready = waitFor([&] {
        XSync(connection, False);
        return rootHasProperty(connection, "_NET_SUPPORTING_WM_CHECK") &&
               rootHasProperty(connection, "_NET_CLIENT_LIST") &&
               rootHasProperty(connection, "_NET_NUMBER_OF_DESKTOPS");
    }, 10.0);
    if (!ready)
        throw std::runtime_error("the window manager did not start on " + displayName);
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
            // Xlib hands out format 32 data as an array of longs, 8 bytes each on 64-bit systems,
            // so it must not be read as 32-bit integers.
            auto *ids = reinterpret_cast<unsigned long *>(data);
            for (unsigned long i = 0; i < items; ++i)
                found = found || ids[i] == probe;
        }
        if (data)
            XFree(data);
        return found;
    };
    bool ok = waitFor([&] {
        // Maps on tries 0, 50, 100 and so on. With the default poll of 2000 microseconds that is
        // about every 100 ms, which repeats a request that was dropped without flooding the window
        // manager.
        if (tries++ % 50 == 0) {
            XMapWindow(connection, probe);
            XSync(connection, False);
        }
        return managed();
    }, 10.0);
    // Waits until the probe has left the client list as well, so that a test doesn't find it among
    // its own windows. If the probe was never managed, the second wait is skipped.
    XDestroyWindow(connection, probe);
    XSync(connection, False);
    if (!ok || !waitFor([&] { return !managed(); }))
        throw std::runtime_error("the window manager did not manage a probe window on " +
                                 displayName);
}

void XServer::stopWindowManager() {
    // stop() sets wmPid to -1, so hasWindowManager() turns false and startWindowManager() can
    // start it afresh.
    stop(wmPid);
}

void XServer::startCompositor() {
    if (compositorPid > 0)
        return;
    compositorPid = spawn({"xcompmgr"});
    // The compositor claims one selection per screen, for screen 0 "_NET_WM_CM_S0". Owning it is
    // the sign that compositing has been taken over, so it serves as the ready signal.
    std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(connection));
    Atom cm = atom(connection, selection.c_str());
    bool ready = waitFor([&] { return XGetSelectionOwner(connection, cm) != None; }, 10.0);
    if (!ready)
        throw std::runtime_error("xcompmgr did not take " + selection);
}

void XServer::paintRoot(unsigned long pixel) const {
    // Setting the background changes nothing on the screen until the window is cleared. XSync
    // makes sure the server has done both before the caller looks.
    XSetWindowBackground(connection, root(), pixel);
    XClearWindow(connection, root());
    XSync(connection, False);
}

void XServer::screenshot(const std::string &path) const {
    std::string command = "import -display " + displayName + " -window root '" + path + "'";
    // system() waits for the command, so the picture is complete on return. Any nonzero status
    // counts as a failure, a missing program included.
    if (system(command.c_str()) != 0)
        throw std::runtime_error("screenshot failed: " + command);
}

void XServer::xrandr(const std::vector<std::string> &arguments) const {
    // env looks the program up in PATH. The display is named outright, so the call doesn't depend
    // on DISPLAY.
    std::vector<std::string> args = {"/usr/bin/env", "xrandr", "-display", displayName};
    args.insert(args.end(), arguments.begin(), arguments.end());
    ChildProcess run(args);
    int status = run.wait(10.0);
    if (status != 0) {
        std::string command;
        // Starts at 1 to leave env out of the message, which then reads as the xrandr command
        // itself.
        for (std::size_t i = 1; i < args.size(); ++i)
            command += (i > 1 ? " " : "") + args[i];
        throw std::runtime_error(command + " failed with status " + std::to_string(status) +
                                 ": " + run.err());
    }
}

}  // namespace RondureTest
