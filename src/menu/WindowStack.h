// The windows that belong to one menu item, with a cursor that walks them
// cyclically so that repeated actions visit every window in turn.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace Rondure {

struct WindowInfo {
    unsigned long window = 0;
    int left = 0;
    int top = 0;
    int right = 0;   // left + width
    int bottom = 0;  // top + height
    int desktop = 0;
    int mapState = IsUnmapped;
};

class WindowStack {
public:
    WindowStack() = default;
    virtual ~WindowStack() {}

    // No duplicate check.
    void addWindow(const WindowInfo &info) { windows.push_back(info); }
    // 0 when there are no windows; the cursor then stays where it was, so a
    // cycle resumes once the remembered window is back.
    unsigned long getNextWindow();
    unsigned long getPreviousWindow();
    // What getNextWindow would give, without moving the cursor.
    unsigned long peekNextWindow() const;

    std::vector<WindowInfo> windows;
    // The window last handed out; survives the emptying of `windows`.
    unsigned long currentWindow = 0;
};

}  // namespace Rondure
