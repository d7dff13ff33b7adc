// Client windows that tests create, each on its own X connection.
#pragma once

#include <X11/Xlib.h>
#include <string>
#include <vector>

namespace RondureTest {

struct ClientOptions {
    std::string title = "client";   // WM_NAME (STRING) and _NET_WM_NAME (UTF8_STRING)
    bool netName = true;            // set _NET_WM_NAME as well
    bool wmName = true;             // set WM_NAME
    std::string instance = "client";  // res_name of WM_CLASS
    std::string className = "Client"; // res_class of WM_CLASS
    bool classHint = true;
    std::string type;               // e.g. "_NET_WM_WINDOW_TYPE_DOCK"; empty: none
    long desktop = -1;              // initial _NET_WM_DESKTOP; -1: leave it to the WM
    std::vector<std::string> states{};  // initial _NET_WM_STATE atoms, e.g. "_NET_WM_STATE_SKIP_PAGER"
    std::vector<unsigned long> icon{};  // _NET_WM_ICON items (CARDINAL, as Xlib takes them); empty: none
    bool deleteProtocol = true;     // take part in WM_DELETE_WINDOW
    int x = 10, y = 10, width = 120, height = 80;
    unsigned long background = 0x808080;
    bool map = true;
    bool waitManaged = true;        // wait until the WM lists the window
};

class ClientWindow {
public:
    explicit ClientWindow(const ClientOptions &options = ClientOptions());
    virtual ~ClientWindow();
    ClientWindow(const ClientWindow &) = delete;
    ClientWindow &operator=(const ClientWindow &) = delete;

    Window id() const { return window; }
    Display *display() const { return connection; }
    // Reads this client's queued events; true once WM_DELETE_WINDOW arrived.
    bool deleteRequested();
    bool viewable();
    void destroy();
    void setTitle(const std::string &title);
    // Replaces _NET_WM_ICON (ARGB images, each after its width and height).
    void setIcon(const std::vector<unsigned long> &icon);

private:
    Display *connection = nullptr;
    Window window = None;
    bool deleteSeen = false;
};

// The root's _NET_CLIENT_LIST, in the window manager's order.
std::vector<Window> clientList(Display *display);
bool isManaged(Display *display, Window window);
// A CARDINAL property of a window, or -1 when absent.
long cardinalProperty(Display *display, Window window, const char *name);
// Atoms of an ATOM-list property, by name.
std::vector<std::string> atomListProperty(Display *display, Window window, const char *name);
// The window that holds `window` among the children of the root (its frame
// under a window manager); 0 when the server knows no such window.
Window topLevelOf(Display *display, Window window);
// The root's _NET_CURRENT_DESKTOP, -1 when absent.
long currentDesktop(Display *display);
// Asks the window manager for `desktop` and waits until the root says it is
// the current one; false when it does not come.
bool switchDesktop(Display *display, long desktop);

}  // namespace RondureTest
