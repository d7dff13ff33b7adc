// Self-pipe for waking the event loop from a signal handler.
#include "core/SignalPipe.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Rondure {

namespace {

// The handler reads the write end, so it must be stored atomically.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

}  // namespace

void SignalPipe::open() {
    if (readEnd >= 0)
        return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw strerror(errno);
    readEnd = ends[0];
    writeEnd = ends[1];
}

void SignalPipe::notify() {
    int saved = errno;
    if (writeEnd >= 0) {
        char byte = 0;
        // A full pipe already wakes the loop, so a failed write loses nothing.
        ssize_t ignored = write(writeEnd, &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

int SignalPipe::readDescriptor() { return readEnd; }

void SignalPipe::drain() {
    char buffer[64];
    while (readEnd >= 0 && read(readEnd, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace Rondure
