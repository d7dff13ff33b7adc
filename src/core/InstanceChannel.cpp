// Sending to and serving the instance channel.
#include "core/InstanceChannel.h"

#include "base/Failure.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Rondure {

namespace {

// A longer path would be cut in the address, and the sender (which stats the
// full name) and the daemon (which binds the cut one) would miss each other.
sockaddr_un addressOf(const std::string &path) {
    sockaddr_un address;
    memset(&address, 0, sizeof address);
    if (path.size() > sizeof address.sun_path)
        throwMessage("instance socket path longer than " + std::to_string(sizeof address.sun_path) +
                     " bytes: " + path);
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.data(), path.size());
    return address;
}

}  // namespace

bool InstanceChannel::send(const std::string &path, const std::string &request) {
    sockaddr_un address = addressOf(path);
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    // Only a socket can be stale; any other file there is the user's.
    if (!S_ISSOCK(info.st_mode))
        throwMessage("not a socket: " + path);

    int channel = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (channel < 0)
        throw strerror(errno);
    if (connect(channel, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        if (::send(channel, request.data(), request.size(), 0) < 0) {
            int error = errno;
            close(channel);
            throw strerror(error);
        }
        close(channel);
        return true;
    }
    int error = errno;
    close(channel);
    if (error != ECONNREFUSED)
        throw strerror(error);
    // Left behind by a daemon that did not end cleanly.
    if (unlink(path.c_str()) != 0)
        throw strerror(errno);
    return false;
}

InstanceChannel::InstanceChannel(const std::string &path_) : path(path_) {
    sockaddr_un address = addressOf(path);
    socketDescriptor = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketDescriptor < 0)
        throw strerror(errno);
    if (bind(socketDescriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        int error = errno;
        close(socketDescriptor);
        throw strerror(error);
    }
}

InstanceChannel::~InstanceChannel() {
    close(socketDescriptor);
    unlink(path.c_str());
}

bool InstanceChannel::receive(std::string &text) {
    char buffer[256];
    memset(buffer, 0, sizeof buffer);
    if (recv(socketDescriptor, buffer, sizeof buffer - 1, 0) < 0)
        return false;
    text = buffer;
    return true;
}

}  // namespace Rondure
