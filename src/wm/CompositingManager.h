// Whether a compositing manager runs on the display's screen.
#pragma once

#include <X11/Xlib.h>

namespace Rondure {
namespace WindowManager {

// True while a client owns the screen's _NET_WM_CM_S<screen> selection, as
// every compositing manager does while it runs.
bool compositingManagerRuns(Display *display);

}  // namespace WindowManager
}  // namespace Rondure
