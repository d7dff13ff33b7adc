// The daemon's event loop, trigger grabs and instance channel.
#include "core/Application.h"

#include "base/Failure.h"

#include "config/Settings.h"
#include "core/MenuWindow.h"
#include "core/SignalPipe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Rondure {

namespace {

// A longer path would be cut in the address, and the sender (which stats the
// full name) and the daemon (which binds the cut one) would miss each other.
sockaddr_un addressOf(const std::string &path) {
    sockaddr_un address;
    memset(&address, 0, sizeof address);
    if (path.size() > sizeof address.sun_path)
        throwMessage("instance socket path longer than " + std::to_string(sizeof address.sun_path) +
             " bytes: " + path);
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// The server reads key code 0 as any key and button 0 (also 256, which wraps)
// as any button, and a mask of 0 never fits an event: grabbing such a trigger
// would only take input away from every other program.
bool grabbable(unsigned int modifierMask, unsigned long code) {
    return modifierMask != 0 && code != 0 && code <= 255;
}

}  // namespace

Application::Application(Settings *settings_, WindowFactory createWindow_)
    : display(XOpenDisplay(nullptr)), root(None), settings(settings_), timeout(0),
      createWindow(std::move(createWindow_)) {
    if (!display) {
        std::string name = XDisplayName(nullptr);
        throwMessage(name.empty() ? "cannot open display" : "cannot open display " + name);
    }
    // Programs started from menus must not inherit the connection.
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    root = DefaultRootWindow(display);
    socketPath = settings->configurationFile + "-" + DisplayString(display);
}

Application::~Application() { XCloseDisplay(display); }

bool Application::forwardToRunningInstance(const char *menuName) {
    sockaddr_un address = addressOf(socketPath);
    struct stat info;
    if (stat(socketPath.c_str(), &info) != 0)
        return false;
    // Only a socket can be stale; any other file there is the user's.
    if (!S_ISSOCK(info.st_mode))
        throwMessage("not a socket: " + socketPath);

    int channel = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (channel < 0)
        throw strerror(errno);
    if (connect(channel, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        std::string request = "show";
        if (menuName) {
            request += ' ';
            request += menuName;
        }
        request += '\n';
        if (send(channel, request.data(), request.size(), 0) < 0) {
            int error = errno;
            close(channel);
            throw strerror(error);
        }
        close(channel);
        return true;
    }
    int error = errno;
    close(channel);
    if (error != ECONNREFUSED)
        throw strerror(error);
    // Left behind by a daemon that did not end cleanly.
    if (unlink(socketPath.c_str()) != 0)
        throw strerror(errno);
    return false;
}

int Application::run(volatile sig_atomic_t *stopFlag) {
    settings->load(display);

    sockaddr_un address = addressOf(socketPath);
    socketDescriptor = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketDescriptor < 0)
        throw strerror(errno);
    if (bind(socketDescriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        int error = errno;
        close(socketDescriptor);
        socketDescriptor = -1;
        throw strerror(error);
    }
    // Whichever way run ends, a failure thrown from a shown menu included,
    // the socket file goes with it.
    struct Unbind {
        Application &app;
        ~Unbind() {
            if (app.socketDescriptor >= 0)
                close(app.socketDescriptor);
            app.socketDescriptor = -1;
            unlink(app.socketPath.c_str());
        }
    } unbind{*this};
    SignalPipe::open();

    grabTriggers();
    struct Forget {
        MenuWindow *&pointer;
        ~Forget() { pointer = nullptr; }
    } forget{window};
    std::unique_ptr<MenuWindow> owned = createWindow(this);
    window = owned.get();

    const int connection = ConnectionNumber(display);
    const int wake = SignalPipe::readDescriptor();
    while (!*stopFlag) {
        if (XPending(display) == 0) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(connection, &readable);
            FD_SET(socketDescriptor, &readable);
            FD_SET(wake, &readable);
            int highest = std::max({connection, socketDescriptor, wake});
            timeval limit{0, timeout};
            int ready = select(highest + 1, &readable, nullptr, nullptr,
                               timeout < 1 ? nullptr : &limit);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (ready == 0) {
                if (timeout == menuTimeout)
                    window->update();
                continue;
            }
            if (FD_ISSET(wake, &readable))
                SignalPipe::drain();
            if (FD_ISSET(socketDescriptor, &readable))
                receiveRequest();
            // Readable data need not hold a whole event; XNextEvent would
            // then block the loop away from the channel and the stop flag.
            if (!FD_ISSET(connection, &readable) || XPending(display) == 0)
                continue;
        }
        XEvent event;
        memset(&event, 0, sizeof event);
        XNextEvent(display, &event);
        if (timeout == 0) {
            lookForTrigger(event);
        } else if (!window->processEvent(event)) {
            timeout = 0;
            grabTriggers();
        }
    }

    owned.reset();
    ungrabTriggers();
    // Released at the server by the time run returns.
    XSync(display, False);
    return 0;
}

void Application::grabTriggers() {
    // Looked up before any grab goes out: a fresh mapping costs a round trip.
    std::vector<KeyCode> keys = lookUpKeys();
    for (const Trigger &t : settings->buttonTriggers)
        if (grabbable(t.modifierMask, t.code))
            XGrabButton(display, unsigned(t.code), t.modifierMask, root, True,
                        unsigned(t.eventMask), GrabModeAsync, GrabModeAsync, None, None);
    grabKeys(keys);
    // Taken at the server before the loop sleeps: a trigger fired right
    // after a menu closes must not slip past, and refused grabs are told now.
    XSync(display, False);
}

void Application::ungrabTriggers() {
    for (const Trigger &t : settings->buttonTriggers)
        if (grabbable(t.modifierMask, t.code))
            XUngrabButton(display, unsigned(t.code), t.modifierMask, root);
    ungrabKeys();
}

std::vector<KeyCode> Application::lookUpKeys() const {
    std::vector<KeyCode> keys;
    for (const Trigger &t : settings->keyTriggers)
        keys.push_back(XKeysymToKeycode(display, t.code));
    return keys;
}

void Application::grabKeys(const std::vector<KeyCode> &keys) {
    for (size_t i = 0; i < keys.size(); ++i)
        if (grabbable(settings->keyTriggers[i].modifierMask, keys[i]))
            XGrabKey(display, keys[i], settings->keyTriggers[i].modifierMask, root, True,
                     GrabModeAsync, GrabModeAsync);
    grabbedKeys = keys;
}

// By the codes of the grab, which a changed mapping no longer gives.
void Application::ungrabKeys() {
    for (size_t i = 0; i < grabbedKeys.size(); ++i)
        if (grabbable(settings->keyTriggers[i].modifierMask, grabbedKeys[i]))
            XUngrabKey(display, grabbedKeys[i], settings->keyTriggers[i].modifierMask, root);
    grabbedKeys.clear();
}

void Application::receiveRequest() {
    char buffer[256];
    memset(buffer, 0, sizeof buffer);
    if (recv(socketDescriptor, buffer, sizeof buffer - 1, 0) < 0)
        return;
    std::string text(buffer);
    if (text.compare(0, 4, "show") != 0 || timeout != 0)
        return;
    std::string::size_type newline = text.find('\n');
    if (newline != std::string::npos)
        text.erase(newline);
    std::string::size_type space = text.find(' ');
    openMenu(space == std::string::npos ? std::string() : text.substr(space + 1), false);
}

bool Application::fits(const Trigger &trigger, unsigned int state) const {
    return trigger.modifierMask == AnyModifier || (trigger.modifierMask & state) != 0;
}

void Application::lookForTrigger(const XEvent &event) {
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(const_cast<XMappingEvent *>(&event.xmapping));
        if (event.xmapping.request == MappingKeyboard) {
            // Ungrab and grab go out together, so no key slips past.
            std::vector<KeyCode> keys = lookUpKeys();
            ungrabKeys();
            grabKeys(keys);
        }
        return;
    }
    if (event.xany.window != root)
        return;
    if (event.type == KeyPress) {
        for (const Trigger &t : settings->keyTriggers) {
            if (XKeysymToKeycode(display, t.code) == event.xkey.keycode &&
                fits(t, event.xkey.state)) {
                openMenu(t.menuName, true);
                return;
            }
        }
    } else if (event.type == ButtonPress || event.type == ButtonRelease) {
        long wanted = event.type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        for (const Trigger &t : settings->buttonTriggers) {
            if (t.code == event.xbutton.button && fits(t, event.xbutton.state) &&
                t.eventMask == wanted) {
                openMenu(t.menuName, false);
                return;
            }
        }
    }
}

void Application::openMenu(const std::string &menuName, bool openedByKey) {
    ungrabTriggers();
    if (window->show(menuName, openedByKey))
        timeout = menuTimeout;
    else
        grabTriggers();
}

}  // namespace Rondure
