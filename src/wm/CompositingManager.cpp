// Asking the selection owner of _NET_WM_CM_S<screen>.
#include "wm/CompositingManager.h"

#include "wm/XConnection.h"

#include <string>

namespace Rondure {
namespace WindowManager {

bool compositingManagerRuns(Display *display) {
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, getAtom(display, selection.c_str())) != None;
}

}  // namespace WindowManager
}  // namespace Rondure
