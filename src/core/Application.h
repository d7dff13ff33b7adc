// The daemon's context object: X connection, trigger grabs, instance channel, event loop.
#pragma once

#include "core/InstanceChannel.h"
#include "core/SocketPlaces.h"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Rondure {

class ButtonHold;
class ClosingTrigger;
class ConfigurationWatch;
class DesktopScale;
class IconSources;
class MenuStore;
class MenuWindow;
class Monitors;
class Settings;
class TrackedWindows;
class TriggerGrabs;
struct Trigger;

class Application {
public:
    // Makes the run's one menu window; called once the triggers are grabbed,
    // when the settings are read and `menus` and `windows` exist.
    using WindowFactory = std::function<std::unique_ptr<MenuWindow>(Application *)>;

    // What the loop waits for.
    enum class State {
        Waiting,    // triggers grabbed; trigger events and "show" requests count
        MenuShown,  // triggers released; every event goes to the menu window
    };

    // The idle tick while something on a shown menu moves, in microseconds.
    static constexpr int menuTimeout = 10000;
    // How long a start waits for the running daemon's answer; a reload
    // answers once the file is read and made whole, icons included.
    static constexpr std::chrono::milliseconds answerTimeout{1000};
    static constexpr std::chrono::milliseconds reloadAnswerTimeout{10000};

    // Opens the default display (close-on-exec) and derives the socket's
    // places from the settings' configuration file and the display. Throws
    // "cannot open display ..." when there is no display.
    Application(Settings *settings, WindowFactory createWindow);
    virtual ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Sends `request` to the daemon of this file and display and waits up to
    // `limit` for its answer, which goes to `answer`. False when none runs;
    // stale socket files are removed then. Throws the daemon's message when
    // it answers with a failure, and InstanceChannel::ask's failures.
    bool askRunningInstance(const std::string &request, std::string &answer,
                            std::chrono::milliseconds limit);
    // Sends "show" (and the menu name, when not null) that way; throws
    // "unknown menu NAME" for a menu the daemon lacks.
    bool forwardToRunningInstance(const char *menuName);
    // Sends "reload" that way; throws the reload's message when the file
    // is faulty. False when no daemon runs. `answer` is "" when the file
    // was read, else a note on when it will be.
    bool askRunningInstanceToReload(std::string &answer);
    // Loads the settings, binds the channel, grabs the triggers and runs the
    // loop until *stopFlag is set. Returns 0; failures are thrown.
    int run(volatile sig_atomic_t *stopFlag);
    void grabTriggers();
    void ungrabTriggers();
    // Reads the configuration file anew (core/Reload.cpp). Only when all of
    // it worked, its menus, window and grabs replace the old ones; else its
    // message goes to standard error and everything stays as it was. Those
    // who asked for it over the channel get the outcome. For the Waiting
    // state; false on failure.
    bool reload();

    // The longest wait of the loop: none (0) unless something moves on a
    // shown menu, then the idle tick.
    int timeout() const;

    Display *display;
    Window root;
    Settings *settings;
    SocketPlaces socketPlaces;
    // Where the channel is bound once run has bound it; until then the
    // first place it would take.
    std::string socketPath;
    // Called once, when run has read the configuration, bound the channel
    // and made the window: the start has worked.
    std::function<void()> started;
    State state = State::Waiting;
    // Made by run from the settings. The icon sources (themes, desktop
    // entries, the SVG renderer and its caches) live as long as the daemon:
    // a store made from a reread configuration takes the same ones.
    std::shared_ptr<IconSources> iconSources;
    std::unique_ptr<MenuStore> menus;
    // Made by the first run and kept by later ones: it belongs to the
    // connection, and sees every event of it.
    std::unique_ptr<TrackedWindows> windows;
    // The monitors of the connection, followed from its events; made by run
    // before the window, kept across reloads.
    std::unique_ptr<Monitors> monitors;
    // The desktop's scale factors, followed from its events; made with the
    // monitors.
    std::unique_ptr<DesktopScale> scale;
    // The settings of the last reload; `settings` then points here.
    std::unique_ptr<Settings> ownedSettings;
    // Set by a signal handler (then SignalPipe::notify) to ask for a reload.
    volatile sig_atomic_t *reloadFlag = nullptr;

private:
    using Handler = void (Application::*)(XEvent &event);
    // The handler of an event of `type` in `current`; null to pass it over.
    static Handler handlerFor(State current, int type);
    // Takes one event off the connection and hands it on.
    void nextEvent();
    void dispatch(XEvent &event);
    void onTriggerEvent(XEvent &event);
    void onMappingNotify(XEvent &event);
    void toMenuWindow(XEvent &event);
    // The shown menu's stroke timer is due.
    void expireStroke();
    // The shown menu closed: the triggers come back.
    void menuClosed();
    // Motion and buttons while a button-hold trigger's button is down.
    void onHoldEvent(XEvent &event);
    void openHeldMenu();
    // The held button's deadline passed.
    void expireHold();
    void passClickOn();

    void receiveRequest();
    // "print [MENU]": what the menu would show now, as rondure -p prints it.
    void answerPrint(const std::string &menuName, InstanceChannel::Reply &reply);
    // The icon maps of the scales that openings on the monitors would take
    // now, so that what they show is drawn ahead at their sizes.
    void prepareScales();
    // `trigger`, when the menu is opened by one, closes it again; `event`
    // is the one that fired it.
    void openMenu(const std::string &menuName, bool openedByKey,
                  const Trigger *trigger = nullptr, const XEvent *event = nullptr);

    WindowFactory createWindow;
    // Made by run, gone when it returns (the grabs stay until destruction).
    std::unique_ptr<TriggerGrabs> grabs;
    std::unique_ptr<MenuWindow> window;
    std::unique_ptr<InstanceChannel> channel;
    std::unique_ptr<ConfigurationWatch> watch;
    std::unique_ptr<ClosingTrigger> closing;
    // The wait of a button-hold trigger; made by the first run.
    std::unique_ptr<ButtonHold> hold;
    // Asked for by the file, the signal or the channel; done once no menu is shown.
    bool reloadPending = false;
    // The channel's askers of a pending reload, answered when it is done.
    std::vector<InstanceChannel::Reply> reloadReplies;
};

}  // namespace Rondure
