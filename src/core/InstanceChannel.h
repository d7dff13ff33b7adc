// The local datagram socket through which a second start of rondure reaches
// the daemon that serves the same configuration file on the same display,
// and the answer that comes back.
#pragma once

#include "core/SocketPlaces.h"

#include <chrono>
#include <string>
#include <vector>

namespace Rondure {

class InstanceChannel {
public:
    // The one answer to one request, going back on a stream socket that came
    // with it. Closing without an answer leaves the asker with none, as a
    // daemon that predates answers does.
    class Reply {
    public:
        Reply() = default;
        explicit Reply(int fd) : descriptor(fd) {}
        ~Reply();
        Reply(Reply &&other) noexcept;
        Reply &operator=(Reply &&other) noexcept;
        Reply(const Reply &) = delete;
        Reply &operator=(const Reply &) = delete;

        // Sends the answer without waiting and closes; `text` (the message
        // of a failure, or what was asked for) goes whole up to answerLimit.
        void succeed(const std::string &text = std::string());
        void fail(const std::string &text);

    private:
        void send(const std::string &bytes);
        int descriptor = -1;
    };

    struct Request {
        std::string text;
        Reply reply;
    };

    struct Answer {
        bool reached = false;  // a daemon took the request
        bool succeeded = true;
        std::string text;
    };

    // The longest answer an asker reads.
    static constexpr size_t answerLimit = 1 << 20;

    // Sends `request` as one datagram to the daemon bound at the first of
    // `places` (then at `legacy`, when not "") that serves, and waits up to
    // `limit` for its answer. Stale socket files met on the way are
    // removed. Throws "no answer from the running instance within ..."
    // when the daemon says nothing in time, a message for a file in the
    // way that is no socket or not the user's, and the strerror text of
    // failed system calls. Not reached when no daemon runs.
    static Answer ask(const SocketPlaces &places, const std::string &request,
                      std::chrono::milliseconds limit);

    // Binds the first of `places` that can be bound (mode 0600, close-on-exec;
    // a private directory is made on the way). Throws the strerror text of
    // the last failure, EADDRINUSE at once: a file of that name is there.
    explicit InstanceChannel(const std::vector<SocketPlace> &places);
    // Closes the socket and removes its file.
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel &) = delete;
    InstanceChannel &operator=(const InstanceChannel &) = delete;

    int descriptor() const { return socketDescriptor; }
    const std::string &path() const { return boundPath; }
    // Reads one datagram: at most 255 bytes, up to its first zero byte,
    // with the way back to its sender. False when nothing could be read,
    // or when another user sent it (it is dropped).
    bool receive(Request &request);

private:
    std::string boundPath;
    int socketDescriptor = -1;
};

}  // namespace Rondure
