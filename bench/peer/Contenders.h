// The two pie menus under measurement, each started on the same private desktop
// with the same launchers, triggers and a home of its own.
#pragma once

#include <X11/Xlib.h>

#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "TempDir.h"
#include "XServer.h"

namespace RondurePeer {

// What both menus show: twelve launchers and the open windows. Windows take
// their instance names from windowInstances in turn; the launchers' names
// come first there, so windows of those programs join their launchers.
struct MenuContent {
    std::vector<std::string> launchers;
    std::vector<std::string> windowInstances;
    bool papirus = false;  // names are Papirus icon names, drawn from that theme
};
// Launchers app0 ... app11 with solid 48-pixel PNG icons.
MenuContent plainContent();
// Twelve programs and eight more whose icons the Papirus theme has.
MenuContent papirusContent();

// The default menu opens with F12, the window list with F11, the launchers
// alone with F10; Escape closes.
extern const char *const defaultMenuKey;
extern const char *const windowListKey;
extern const char *const launchersKey;

// HOME and every XDG directory inside one temporary directory, and no
// session bus, so neither program reads or writes the machine's own settings.
class Home {
public:
    Home();
    const std::string &path() const { return dir.path(); }
    const RondureTest::TempDir &directory() const { return dir; }
    std::string configHome() const { return path() + "/config"; }
    std::string dataHome() const { return path() + "/data"; }
    const std::map<std::string, std::string> &environment() const { return variables; }

private:
    RondureTest::TempDir dir{"rondure-peer"};
    std::map<std::string, std::string> variables;
};

class Contender {
public:
    virtual ~Contender() = default;
    virtual std::string name() const = 0;
    virtual pid_t pid() const = 0;
    // Whether a window that was just mapped is this program's menu.
    virtual bool isMenu(Display *display, Window window) const = 0;
    // A menu window that lasts across openings (0 when each opening makes one).
    virtual Window lastingMenu() const { return 0; }
    // Waits until a closed menu has gone and the program waits for triggers.
    virtual bool waitClosed(Display *display, Window menu, double seconds) = 0;
};

std::unique_ptr<Contender> startRondure(const RondureTest::XServer &server, const Home &home,
                                        const MenuContent &content);
// Throws when Gnome-Pie is not installed; see gnomePieBinary().
std::unique_ptr<Contender> startGnomePie(const RondureTest::XServer &server, const Home &home,
                                         const MenuContent &content);
// The floor beneath both: floor_client, woken by the default menu's key as
// a menu program is, mapping a window of the given place and size and
// putting one image of that size; Escape unmaps it.
std::unique_ptr<Contender> startFloorClient(const RondureTest::XServer &server, int x, int y,
                                            unsigned width, unsigned height);
// The installed gnome-pie, or "" when there is none on PATH.
std::string gnomePieBinary();

}  // namespace RondurePeer
