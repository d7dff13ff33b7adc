// The daemon's context object: X connection, trigger grabs, instance channel, event loop.
#pragma once

#include <X11/Xlib.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Rondure {

class MenuWindow;
class Settings;
struct Trigger;

class Application {
public:
    // Makes the run's one menu window; called once the triggers are grabbed.
    using WindowFactory = std::function<std::unique_ptr<MenuWindow>(Application *)>;

    // The idle tick while a menu is shown, in microseconds.
    static constexpr int menuTimeout = 10000;

    // Opens the default display (close-on-exec) and derives socketPath from
    // the settings' configuration file. Throws "cannot open display ..." when
    // there is no display.
    Application(Settings *settings, WindowFactory createWindow);
    virtual ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Sends "show" (and the menu name, when not null) to the daemon that owns
    // socketPath. False when none runs; a stale socket file is removed then.
    // Throws a message for a socket path that does not fit the address, for
    // a file in the way that is no socket, and for failed system calls.
    bool forwardToRunningInstance(const char *menuName);
    // Loads the settings, binds the channel, grabs the triggers and runs the
    // loop until *stopFlag is set. Returns 0; failures are thrown.
    int run(volatile sig_atomic_t *stopFlag);
    void grabTriggers();
    void ungrabTriggers();

    Display *display;
    Window root;
    Settings *settings;
    int timeout;
    std::string socketPath;

private:
    void receiveRequest();
    void lookForTrigger(const XEvent &event);
    void openMenu(const std::string &menuName, bool openedByKey);
    bool fits(const Trigger &trigger, unsigned int state) const;
    std::vector<KeyCode> lookUpKeys() const;
    void grabKeys(const std::vector<KeyCode> &keys);
    void ungrabKeys();

    WindowFactory createWindow;
    MenuWindow *window = nullptr;  // owned by run()
    int socketDescriptor = -1;
    std::vector<KeyCode> grabbedKeys;  // one per key trigger, while grabbed
};

}  // namespace Rondure
