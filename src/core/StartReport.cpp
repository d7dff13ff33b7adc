// The start's outcome on a socket pair between the two halves of the fork.
#include "core/StartReport.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Rondure {

namespace {

const char workedByte = '0';
const char failedByte = '1';

void closeEnd(int &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

}  // namespace

StartReport::StartReport() {
    // A socket rather than a pipe: a send to a parent gone needs no SIGPIPE
    // handling.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw strerror(errno);
    parentEnd = ends[0];
    childEnd = ends[1];
}

StartReport::~StartReport() {
    closeEnd(parentEnd);
    closeEnd(childEnd);
}

int StartReport::awaitChild(std::chrono::milliseconds limit) {
    // Only the child's end may keep the pair open.
    closeEnd(childEnd);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd watched{parentEnd, POLLIN, 0};
        int ready = poll(&watched, 1, left > 0 ? int(left) : 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return 0;
        char word = failedByte;
        ssize_t n = read(parentEnd, &word, 1);
        if (n < 0 && errno == EINTR)
            continue;
        return n == 1 && word == workedByte ? 0 : 255;
    }
}

void StartReport::becomeChild() { closeEnd(parentEnd); }

void StartReport::tell(bool worked) {
    if (childEnd < 0)
        return;
    const char word = worked ? workedByte : failedByte;
    ssize_t ignored = send(childEnd, &word, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
    closeEnd(childEnd);
}

}  // namespace Rondure
