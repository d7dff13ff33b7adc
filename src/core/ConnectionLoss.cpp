// Removing the socket file and ending the daemon when the X connection is lost.
#include "core/ConnectionLoss.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace Rondure {

namespace {

// Longer than any path that binds (the address holds 108 bytes), so a
// registered path is never cut.
char socketFile[4096];
volatile sig_atomic_t registered = 0;

void say(const char *text) {
    ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
    (void)ignored;
}

}  // namespace

void ConnectionLoss::install() { XSetIOErrorHandler(handle); }

void ConnectionLoss::removeOnLoss(const std::string &path) {
    registered = 0;
    if (path.empty() || path.size() >= sizeof socketFile)
        return;
    memcpy(socketFile, path.c_str(), path.size() + 1);
    registered = 1;
}

int ConnectionLoss::handle(Display *) {
    if (registered)
        unlink(socketFile);
    say("X connection lost\n");
    _exit(exitStatus);
}

}  // namespace Rondure
