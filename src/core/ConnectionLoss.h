// The end of the daemon when its X server goes away: the socket file goes too.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace Rondure {

// Xlib calls the handler of a lost connection from deep inside whatever
// request found the loss, and must not be returned to: there it would end the
// process with status 1 and no word. Nothing may unwind over the dead
// connection either, so the handler removes the one file a run leaves,
// prints "X connection lost" on standard error and ends with exitStatus
// without running any destructor.
class ConnectionLoss {
public:
    static constexpr int exitStatus = 255;

    // Installs the handler for every display of the process (Xlib keeps one).
    static void install();
    // The socket file the handler removes; "" for none. The handler itself
    // neither allocates nor reads anything that could be half changed.
    static void removeOnLoss(const std::string &path);

private:
    [[noreturn]] static int handle(Display *display);
};

}  // namespace Rondure
