// The visible menu: places the ring at the pointer, redraws it on the idle
// tick, draws the selected item's title on its plate and maps input to actions.
#pragma once

#include "config/Action.h"
#include "menu/PieMenu.h"
#include "window/TransparentWindow.h"

#include <map>
#include <string>

namespace Rondure {

class Cartouche;
class MenuStore;
class Settings;
class Text;
class WindowModel;

// The event loop drives it through show, processEvent and update. Closed
// means unmapped and without grabs; between menus the window lives on,
// unmapped.
class PieMenuWindow : public TransparentWindow {
public:
    // The settings, the store and the windows must outlive the window.
    // Throws "window too small", "window too large" and the messages of the
    // window and its surface.
    PieMenuWindow(Display *display, const Settings &settings, MenuStore &store,
                  WindowModel &windows);
    ~PieMenuWindow() override;

    void update() override;
    // False once the menu has closed.
    bool processEvent(XEvent &event) override;

    // Shows the named menu at the pointer; false (nothing shown) when there
    // is no such menu. openedByKey puts the pointer on the ring instead of
    // at its centre.
    bool show(const std::string &menuName, bool openedByKey);

    virtual void appear(bool byKey);
    virtual void disappear();
    // Puts the frame on the screen together with the title and its plate.
    // Throws "out of memory" or "cannot open font" at the first title.
    virtual void drawTitle();
    // False when the action closed the menu.
    virtual bool perform(Action action);
    // Centres the window on the pointer (left of it when opened by key) and
    // gives the pointer's position in the placed window.
    virtual void place(bool byKey, int &pointerX, int &pointerY);

    const PieMenu &getMenu() const { return menu; }

protected:
    // Grabs are needed to see the input of fitts mode and key bindings.
    bool grabsInput() const;
    // Clears, draws and puts a frame on the screen at once.
    void drawFrame(int x, int y);
    // The title's pixmap and font; throws "out of memory" or "cannot open font".
    void openTitleFont();

    const Settings &settings;
    PieMenu menu;
    Pixmap titlePixmap = 0;
    Text *text = nullptr;
    std::map<int, Cartouche *> cartouches;
};

}  // namespace Rondure
