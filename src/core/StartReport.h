// The word a forked daemon sends back to the process that started it: the
// start worked, or it failed and its message is out.
#pragma once

#include <chrono>

namespace Rondure {

class StartReport {
public:
    // A connected pair of sockets, close-on-exec, made before the fork.
    // Throws the strerror text.
    StartReport();
    ~StartReport();
    StartReport(const StartReport &) = delete;
    StartReport &operator=(const StartReport &) = delete;

    // In the parent: waits up to `limit` for the child's word. 0 when the
    // start worked or the child has not spoken in time (it goes on in the
    // background); 255 when it failed or ended without a word.
    int awaitChild(std::chrono::milliseconds limit);

    // In the child: drops the parent's end.
    void becomeChild();
    // Tells the parent once; later calls do nothing. A parent that has
    // stopped waiting costs nothing.
    void tell(bool worked);

private:
    int parentEnd = -1;
    int childEnd = -1;
};

}  // namespace Rondure
