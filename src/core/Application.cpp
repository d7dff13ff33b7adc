// The daemon's event loop: what it waits for, and which handler each event goes to.
#include "core/Application.h"

#include "base/Failure.h"
#include "config/Settings.h"
#include "core/InstanceChannel.h"
#include "core/MenuWindow.h"
#include "core/SignalPipe.h"
#include "core/TriggerGrabs.h"
#include "icons/IconSources.h"
#include "menu/MenuStore.h"
#include "wm/WindowModel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>

namespace Rondure {

Application::Application(Settings *settings_, WindowFactory createWindow_)
    : display(XOpenDisplay(nullptr)), root(None), settings(settings_),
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

Application::~Application() {
    // What lives on the connection goes before it.
    window.reset();
    channel.reset();
    grabs.reset();
    XCloseDisplay(display);
}

bool Application::forwardToRunningInstance(const char *menuName) {
    std::string request = "show";
    if (menuName) {
        request += ' ';
        request += menuName;
    }
    return InstanceChannel::send(socketPath, request + "\n");
}

int Application::run(volatile sig_atomic_t *stopFlag) {
    settings->load(display);
    if (!iconSources)
        iconSources = std::make_shared<IconSources>(display);
    menus = std::make_unique<MenuStore>(*settings, iconSources);
    menus->preload();
    windows = std::make_unique<QueriedWindows>(display);

    channel = std::make_unique<InstanceChannel>(socketPath);
    // Whichever way run ends, a failure thrown from a shown menu included,
    // the window goes, and the socket file with the channel.
    struct EndOfRun {
        Application &app;
        ~EndOfRun() {
            app.window.reset();
            app.channel.reset();
        }
    } endOfRun{*this};
    SignalPipe::open();

    grabs = std::make_unique<TriggerGrabs>(display, *settings);
    grabTriggers();
    window = createWindow(this);

    const int connection = ConnectionNumber(display);
    const int wake = SignalPipe::readDescriptor();
    while (!*stopFlag) {
        if (XPending(display) == 0) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(connection, &readable);
            FD_SET(channel->descriptor(), &readable);
            FD_SET(wake, &readable);
            int highest = std::max({connection, channel->descriptor(), wake});
            timeval limit{0, timeout()};
            int ready = select(highest + 1, &readable, nullptr, nullptr,
                               state == State::Waiting ? nullptr : &limit);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (ready == 0) {
                if (state == State::MenuShown)
                    window->update();
                continue;
            }
            if (FD_ISSET(wake, &readable))
                SignalPipe::drain();
            if (FD_ISSET(channel->descriptor(), &readable))
                receiveRequest();
            // Readable data need not hold a whole event; XNextEvent would
            // then block the loop away from the channel and the stop flag.
            if (!FD_ISSET(connection, &readable) || XPending(display) == 0)
                continue;
        }
        XEvent event;
        memset(&event, 0, sizeof event);
        XNextEvent(display, &event);
        dispatch(event);
    }

    window.reset();
    ungrabTriggers();
    // Released at the server by the time run returns.
    XSync(display, False);
    return 0;
}

void Application::grabTriggers() {
    if (grabs)
        grabs->grab();
}

void Application::ungrabTriggers() {
    if (grabs)
        grabs->ungrab();
}

void Application::receiveRequest() {
    std::string text;
    if (!channel->receive(text))
        return;
    if (text.compare(0, 4, "show") != 0 || state != State::Waiting)
        return;
    std::string::size_type newline = text.find('\n');
    if (newline != std::string::npos)
        text.erase(newline);
    std::string::size_type space = text.find(' ');
    openMenu(space == std::string::npos ? std::string() : text.substr(space + 1), false);
}

Application::Handler Application::handlerFor(State current, int type) {
    if (type == MappingNotify)
        return &Application::onMappingNotify;
    if (current == State::MenuShown)
        return &Application::toMenuWindow;
    switch (type) {
    case KeyPress:
    case ButtonPress:
    case ButtonRelease:
        return &Application::onTriggerEvent;
    default:
        return nullptr;
    }
}

void Application::dispatch(XEvent &event) {
    if (Handler handler = handlerFor(state, event.type))
        (this->*handler)(event);
}

void Application::onTriggerEvent(XEvent &event) {
    if (const Trigger *trigger = grabs->match(event))
        openMenu(trigger->menuName, event.type == KeyPress);
}

void Application::onMappingNotify(XEvent &event) {
    XRefreshKeyboardMapping(&event.xmapping);
    // While a menu is shown the triggers are released; they are looked up
    // anew when it closes.
    if (event.xmapping.request == MappingKeyboard && state == State::Waiting)
        grabs->regrabKeys();
}

void Application::toMenuWindow(XEvent &event) {
    if (!window->processEvent(event)) {
        state = State::Waiting;
        grabTriggers();
    }
}

void Application::openMenu(const std::string &menuName, bool openedByKey) {
    ungrabTriggers();
    if (window->show(menuName, openedByKey))
        state = State::MenuShown;
    else
        grabTriggers();
}

}  // namespace Rondure
