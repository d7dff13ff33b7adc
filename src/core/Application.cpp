// The daemon's event loop: what it waits for, and which handler each event goes to.
#include "core/Application.h"

#include "base/Failure.h"
#include "config/IconSourceChecks.h"
#include "config/Settings.h"
#include "core/ButtonHold.h"
#include "core/ClosingTrigger.h"
#include "core/ConfigurationWatch.h"
#include "core/ConnectionLoss.h"
#include "core/EventLoop.h"
#include "core/InstanceChannel.h"
#include "core/MenuWindow.h"
#include "core/PrintMenu.h"
#include "core/SignalPipe.h"
#include "core/Reload.h"
#include "core/ReleaseTrigger.h"
#include "core/TriggerChoice.h"
#include "core/TriggerGrabs.h"
#include "icons/IconSources.h"
#include "launch/Launcher.h"
#include "menu/DrawAhead.h"
#include "menu/Menu.h"
#include "menu/MenuItem.h"
#include "menu/MenuStore.h"
#include "menu/OpeningScale.h"
#include "wm/DesktopScale.h"
#include "wm/Monitors.h"
#include "wm/TrackedWindows.h"
#include "wm/XConnection.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sstream>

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
    socketPlaces = socketPlacesFor(settings->configurationFile, DisplayString(display),
                                   DefaultScreen(display));
    socketPath = socketPlaces.bindable.front().path;
}

Application::~Application() {
    for (InstanceChannel::Reply &reply : reloadReplies)
        reply.fail("the running instance ended before reading the file again");
    // What lives on the connection goes before it.
    window.reset();
    channel.reset();
    closing.reset();
    grabs.reset();
    scale.reset();
    monitors.reset();
    menus.reset();
    windows.reset();
    XCloseDisplay(display);
}

bool Application::askRunningInstance(const std::string &request, std::string &answer,
                                     std::chrono::milliseconds limit) {
    InstanceChannel::Answer got = InstanceChannel::ask(socketPlaces, request, limit);
    if (!got.reached)
        return false;
    if (!got.succeeded)
        throwMessage(got.text);
    answer = got.text;
    return true;
}

bool Application::forwardToRunningInstance(const char *menuName) {
    std::string request = "show";
    if (menuName) {
        request += ' ';
        request += menuName;
    }
    std::string answer;
    return askRunningInstance(request + "\n", answer, answerTimeout);
}

int Application::run(volatile sig_atomic_t *stopFlag) {
    settings->load(display);
    if (!iconSources)
        iconSources = std::make_shared<IconSources>(display);
    noteMissingIconSources(*settings, *iconSources);
    warnOfProblems(*settings, std::cerr);
    menus = std::make_unique<MenuStore>(*settings, iconSources);
    menus->preload();
    // Read at once with what the openings will ask for, so that the first
    // reads no more than later ones.
    if (!windows)
        windows = std::make_unique<TrackedWindows>(display,
                                                   Menu::windowFields(*settings, menus->iconMap));

    channel = std::make_unique<InstanceChannel>(socketPlaces.bindable);
    socketPath = channel->path();
    // Whichever way run ends, a failure thrown from a shown menu included,
    // the window goes, and the socket file with the channel; a lost server
    // ends the process from inside Xlib, and the file goes there.
    ConnectionLoss::removeOnLoss(socketPath);
    struct EndOfRun {
        Application &app;
        ~EndOfRun() {
            app.window.reset();
            ConnectionLoss::removeOnLoss("");
            app.channel.reset();
            app.watch.reset();
        }
    } endOfRun{*this};
    SignalPipe::open();

    try {
        watch = std::make_unique<ConfigurationWatch>(settings->configurationFile);
    } catch (const char *message) {
        // SIGUSR1 and rondure -R still reload.
        std::cerr << "cannot watch the configuration file: " << message << '\n';
    }

    grabs = std::make_unique<TriggerGrabs>(display, *settings);
    closing = std::make_unique<ClosingTrigger>(display);
    if (!hold)
        hold = std::make_unique<ButtonHold>(display);
    grabTriggers();
    if (!monitors) {
        monitors = std::make_unique<Monitors>(display);
        monitors->watch();
        // The model selects the root's events anew as windows come and go;
        // its property changes tell of a new Xft.dpi.
        windows->addRootEvents(StructureNotifyMask | PropertyChangeMask);
        scale = std::make_unique<DesktopScale>(display, monitors.get());
        scale->watch();
        // The settings manager names the desktop's icon theme too.
        iconSources->takeDesktopSettings(scale->xsettings().values());
    }
    window = createWindow(this);
    if (started)
        started();
    // What the first opening shows is drawn while nobody waits for it.
    prepareScales();
    drawAhead(*menus, windows->takeAppeared(), true);

    EventLoop loop;
    loop.watch(SignalPipe::readDescriptor(), [] {
        SignalPipe::drain();
        // A started shell may have ended: its startup sequence ends too.
        Launcher::collectAll();
    });
    if (watch)
        loop.watch(watch->descriptor(), [this] {
            if (watch->changed())
                reloadPending = true;
        });
    loop.watch(iconSources->svg().backgroundDescriptor(), [this] {
        SvgRenderer &svg = iconSources->svg();
        const unsigned long settled = svg.settledRuns();
        svg.serviceBackground();
        // An opening does not wait for the renderer: its ring shows now
        // what it waited for.
        if (svg.settledRuns() != settled && state == State::MenuShown)
            window->picturesArrived();
    });
    loop.watch(channel->descriptor(), [this] { receiveRequest(); });
    // Readable data need not hold a whole event; XNextEvent would then block
    // the loop away from the channel and the stop flag.
    loop.watch(
        ConnectionNumber(display), [this] { if (XPending(display) > 0) nextEvent(); },
        [this] { return XPending(display) > 0; });
    // A release or drag already sent counts before the deadline does.
    EventLoop::Timer &holdDeadline = loop.addTimer([this] { expireHold(); }, true);
    // Events that come meanwhile do not put the idle tick off.
    EventLoop::Timer &tick = loop.addTimer([this] { window->update(); });
    // A stroke's pause or display delay; motion already sent counts first.
    EventLoop::Timer &stroke = loop.addTimer([this] { expireStroke(); }, true);

    while (!*stopFlag) {
        if (reloadFlag && *reloadFlag) {
            *reloadFlag = 0;
            reloadPending = true;
        }
        // A shown menu finishes on the old configuration first, and so
        // does a held button.
        if (reloadPending && state == State::Waiting && !hold->waiting()) {
            reloadPending = false;
            reload();
        }
        if (hold->waiting())
            holdDeadline.arm(hold->deadline());
        else
            holdDeadline.disarm();
        if (const int wait = timeout(); wait == 0)
            tick.disarm();
        else if (!tick.armed())
            tick.arm(EventLoop::Clock::now() + std::chrono::microseconds(wait));
        EventLoop::Clock::time_point strokeDue;
        if (state == State::MenuShown && window->deadline(strokeDue))
            stroke.arm(strokeDue);
        else
            stroke.disarm();
        if (!loop.runOnce())
            break;
    }

    window.reset();
    closing->disarm();
    ungrabTriggers();
    // Released at the server by the time run returns.
    XSync(display, False);
    return 0;
}

void Application::nextEvent() {
    XEvent event;
    memset(&event, 0, sizeof event);
    XNextEvent(display, &event);
    // Before any handler: a root ConfigureNotify also tells of monitors.
    monitors->handle(event);
    // Xft.dpi is read again at the next opening; the icon theme now, so
    // that the opening finds it.
    if (scale->handle(event))
        iconSources->takeDesktopSettings(scale->xsettings().values());
    dispatch(event);
}

void Application::prepareScales() {
    for (double factor : factorsInUse(*settings, scale.get(), monitors.get()))
        menus->iconMapAt(factor);
}

void Application::expireHold() {
    if (hold->expire(ButtonHold::Clock::now()) == ButtonHold::Outcome::Open)
        openHeldMenu();
}

int Application::timeout() const {
    return state == State::MenuShown && window->moving() ? menuTimeout : 0;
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
    InstanceChannel::Request request;
    if (!channel->receive(request))
        return;
    std::string &text = request.text;
    if (text == reloadRequest || text == "reload") {
        reloadPending = true;
        // A shown menu may stay for long; the asker is not kept waiting.
        if (state == State::Waiting && !hold->waiting())
            reloadReplies.push_back(std::move(request.reply));
        else
            request.reply.succeed("a menu is shown: the file is read again once it closes\n");
        return;
    }
    const bool print = text.compare(0, 5, "print") == 0;
    if (text.compare(0, 4, "show") != 0 && !print)
        return;
    std::string::size_type newline = text.find('\n');
    if (newline != std::string::npos)
        text.erase(newline);
    std::string::size_type space = text.find(' ');
    const std::string menuName = space == std::string::npos ? std::string() : text.substr(space + 1);
    // Answered whatever is shown: it is built on copies.
    if (print) {
        answerPrint(menuName, request.reply);
        return;
    }
    // Dropped while a menu is shown, but taken all the same.
    if (state != State::Waiting) {
        request.reply.succeed();
        return;
    }
    // Answered before the opening, which may take its time. The default
    // menu may be missing: a plain second start asks for it.
    if (menuName.empty() || menus->menus.count(menuName))
        request.reply.succeed();
    else
        request.reply.fail("unknown menu " + menuName);
    openMenu(menuName, false);
}

void Application::answerPrint(const std::string &menuName, InstanceChannel::Reply &reply) {
    MenuItems copies;
    struct Owned {
        MenuItems &items;
        ~Owned() {
            for (MenuItem *item : items)
                delete item;
        }
    } owned{copies};
    if (!window->preview(menuName, copies)) {
        reply.fail("unknown menu \"" + menuName + "\"");
        return;
    }
    std::ostringstream out;
    printItems(display, copies, out);
    reply.succeed(out.str());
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
    // The model hears of every change on the desktop, a menu shown or not.
    windows->handleEvent(event);
    // A program that started has its icon drawn before anyone asks for it.
    if (windows->hasAppeared())
        drawAhead(*menus, windows->takeAppeared(), false, appearanceDelay);
    // The model selects property changes on every client; a window that
    // publishes a new icon has its class's picture read again.
    if (event.type == PropertyNotify && !event.xany.send_event &&
        event.xproperty.atom == WindowManager::getAtom(display, "_NET_WM_ICON"))
        for (IconMap *map : menus->iconMaps())
            map->forgetWindowIcon(event.xproperty.window);
    if (state == State::Waiting && hold->waiting() &&
        (event.type == MotionNotify || event.type == ButtonPress || event.type == ButtonRelease)) {
        onHoldEvent(event);
        return;
    }
    if (Handler handler = handlerFor(state, event.type))
        (this->*handler)(event);
}

void Application::onTriggerEvent(XEvent &event) {
    auto momentAt = [this](const Hotspot &pointer) {
        return momentOf(*windows, monitors.get(), *settings, menus->iconMap, pointer);
    };
    auto choose = [&](const std::vector<const Trigger *> &held, const Hotspot &pointer) {
        return firstThatHolds(held, [&] { return momentAt(pointer); });
    };
    if (hold->start(event, *settings, choose))
        return;
    const std::vector<const Trigger *> fired = grabs->candidates(event);
    // The event tells where the pointer was at the press, for the
    // conditions and the ring's place: no round trip to ask.
    Hotspot pointer;
    Hotspot::ofEvent(event, pointer);
    const Trigger *trigger = firstThatHolds(fired, [&] { return momentAt(pointer); });
    if (!trigger)
        return;
    window->usePointer(pointer);
    openMenu(trigger->menuName, event.type == KeyPress, trigger, &event);
}

void Application::onMappingNotify(XEvent &event) {
    XRefreshKeyboardMapping(&event.xmapping);
    // While a menu is shown the triggers are released; they are looked up
    // anew when it closes.
    if (event.xmapping.request == MappingKeyboard && state == State::Waiting)
        grabs->regrabKeys();
}

void Application::toMenuWindow(XEvent &event) {
    bool open;
    if (!window->typesText(event) && closing->closes(event)) {
        window->close();
        open = false;
    } else {
        open = window->processEvent(event);
    }
    if (!open)
        menuClosed();
}

void Application::expireStroke() {
    if (state == State::MenuShown && !window->expire())
        menuClosed();
}

void Application::menuClosed() {
    state = State::Waiting;
    // Before the triggers: its grabs may be theirs too.
    closing->disarm();
    grabTriggers();
}

void Application::onHoldEvent(XEvent &event) {
    switch (hold->handle(event)) {
    case ButtonHold::Outcome::Open:
        openHeldMenu();
        break;
    case ButtonHold::Outcome::Click:
        passClickOn();
        break;
    case ButtonHold::Outcome::Waiting:
        break;
    }
}

void Application::openHeldMenu() {
    const std::string menuName = hold->trigger().menuName;
    ungrabTriggers();
    // The button is still down: the pointer stays with the daemon until its
    // release, which the menu takes as bound. No closing trigger.
    if (window->showAt(menuName, hold->pressX(), hold->pressY(), unsigned(hold->trigger().code)))
        state = State::MenuShown;
    else
        grabTriggers();
}

void Application::passClickOn() {
    // A press that came after the release may have taken the grab again,
    // and the played click would come back here: no grab while it plays.
    XUngrabPointer(display, CurrentTime);
    grabs->ungrabButtons();
    hold->replay();
    // What the grabs caught of the button before they went (a quick double
    // click) is here after one round trip, and goes on after it, in order.
    XSync(display, False);
    struct Caught {
        static Bool test(Display *, XEvent *event, XPointer button) {
            return (event->type == ButtonPress || event->type == ButtonRelease) &&
                   event->xbutton.button == *reinterpret_cast<unsigned long *>(button);
        }
    };
    unsigned long button = hold->trigger().code;
    XEvent caught;
    while (XCheckIfEvent(display, &caught, Caught::test, reinterpret_cast<XPointer>(&button)))
        hold->passOn(caught.xbutton);
    // The grabs' round trip comes after the click has been played.
    grabs->grabButtons();
}

void Application::openMenu(const std::string &menuName, bool openedByKey,
                           const Trigger *trigger, const XEvent *event) {
    hold->cancel();
    ungrabTriggers();
    // A menu that acts on the release of the modifiers takes the whole
    // keyboard; its trigger's key selects instead of closing.
    const unsigned int releasing = trigger ? releaseModifiers(*settings, *trigger) : 0;
    // Its grab goes out before the map, so no press after the map misses it.
    if (trigger && !releasing)
        closing->arm(*trigger, *settings);
    // Held modifiers stroke; so does the button of a press that opens.
    const unsigned int held = trigger ? heldModifiers(*settings, *trigger) : 0;
    const bool pressed = event && event->type == ButtonPress;
    bool shown;
    if (held)
        shown = window->showUntilRelease(menuName,
                                         XKeysymToKeycode(display, KeySym(trigger->code)), held);
    else if (pressed)
        shown = window->showAt(menuName, event->xbutton.x_root, event->xbutton.y_root,
                               event->xbutton.button);
    else
        shown = window->show(menuName, openedByKey);
    if (shown) {
        state = State::MenuShown;
    } else {
        closing->disarm();
        grabTriggers();
    }
}

}  // namespace Rondure
