// The local datagram socket through which a second start of rondure reaches
// the daemon that serves the same configuration file on the same display.
#pragma once

#include <string>

namespace Rondure {

class InstanceChannel {
public:
    // Sends `request` as one datagram to the daemon bound at `path`. False
    // when none runs; a stale socket file is removed then. Throws a message
    // for a path that does not fit the address, for a file in the way that
    // is no socket, and for failed system calls.
    static bool send(const std::string &path, const std::string &request);

    // Binds `path` (close-on-exec); throws the strerror text of a failure.
    explicit InstanceChannel(const std::string &path);
    // Closes the socket and removes its file.
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel &) = delete;
    InstanceChannel &operator=(const InstanceChannel &) = delete;

    int descriptor() const { return socketDescriptor; }
    // Reads one datagram: at most 255 bytes, up to its first zero byte.
    // False when nothing could be read.
    bool receive(std::string &text);

private:
    std::string path;
    int socketDescriptor = -1;
};

}  // namespace Rondure
