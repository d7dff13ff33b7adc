// Self-pipe through which the daemon's signal handler wakes the event loop.
#pragma once

namespace Rondure {

// A stop signal that lands after the loop tested its flag but before it
// blocked would otherwise go unnoticed until the next event; writing to this
// pipe makes the pending wait return at once.
class SignalPipe {
public:
    // Creates the pipe once per process (non-blocking, close-on-exec).
    // Throws the strerror text when that fails.
    static void open();
    // Async-signal-safe; does nothing before open().
    static void notify();
    // The end to watch for reading, or -1 before open().
    static int readDescriptor();
    // Empties the pipe after it woke the loop.
    static void drain();
};

}  // namespace Rondure
