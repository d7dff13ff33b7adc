// The pie-menu window that the event loop opens on a trigger or a "show" request.
#pragma once

#include "core/MenuWindow.h"

namespace Rondure {

class Application;

// Stand-in until the ring is drawn: it says on standard error that it cannot
// show a menu, so the loop keeps waiting for the next trigger.
class PieMenuWindow : public MenuWindow {
public:
    explicit PieMenuWindow(Application *app);
    ~PieMenuWindow() override;

    bool show(const std::string &menuName, bool openedByKey) override;
    bool processEvent(XEvent &event) override;
    void update() override;

private:
    Application *app;
};

}  // namespace Rondure
