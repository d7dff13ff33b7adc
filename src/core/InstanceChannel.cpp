// Asking and serving the instance channel.
#include "core/InstanceChannel.h"

#include "base/Failure.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Rondure {

namespace {

using Clock = std::chrono::steady_clock;

// A longer path would be cut in the address, and the asker (which stats the
// full name) and the daemon (which binds the cut one) would miss each other:
// such places are passed over.
bool fits(const std::string &path) { return path.size() <= sizeof(sockaddr_un::sun_path); }

// For a path that fits.
sockaddr_un addressOf(const std::string &path) {
    sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.data(), path.size());
    return address;
}

struct Descriptor {
    int fd;
    explicit Descriptor(int fd_) : fd(fd_) {}
    ~Descriptor() { reset(); }
    void reset() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

[[noreturn]] void throwErrno() { throw strerror(errno); }

[[noreturn]] void throwNoAnswer(std::chrono::milliseconds limit) {
    std::string within = limit == std::chrono::seconds(1)
                             ? "a second"
                             : std::to_string(limit.count() / 1000) + " seconds";
    throwMessage("no answer from the running instance within " + within);
}

// Milliseconds left to `deadline` for poll; 0 once it has passed.
int leftUntil(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Whether `fd` gets ready for `events` before the deadline.
bool readyBefore(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd watched{fd, events, 0};
        int ready = poll(&watched, 1, leftUntil(deadline));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            throwErrno();
    }
}

// The request goes with one end of a stream pair; the answer comes back on
// the other, ended by the daemon's close.
InstanceChannel::Answer exchange(int channel, const std::string &request,
                                 std::chrono::milliseconds limit, Clock::time_point deadline) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throwErrno();
    Descriptor mine(pair[0]), theirs(pair[1]);

    iovec text{const_cast<char *>(request.data()), request.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    memset(control, 0, sizeof control);
    msghdr message{};
    message.msg_iov = &text;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(rights), &theirs.fd, sizeof(int));
    // A daemon that reads nothing fills its queue, and a blocking send
    // would wait for ever.
    while (sendmsg(channel, &message, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            throwErrno();
        if (!readyBefore(channel, POLLOUT, deadline))
            throwNoAnswer(limit);
    }
    // Only the daemon's copy may keep the way back open.
    theirs.reset();

    std::string bytes;
    char buffer[4096];
    while (bytes.size() < InstanceChannel::answerLimit) {
        if (!readyBefore(mine.fd, POLLIN, deadline))
            throwNoAnswer(limit);
        ssize_t n = read(mine.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, std::min(size_t(n), InstanceChannel::answerLimit - bytes.size()));
    }

    InstanceChannel::Answer answer;
    answer.reached = true;
    // Closed unanswered: a daemon from before answers took the request.
    if (bytes.empty())
        return answer;
    std::string::size_type newline = bytes.find('\n');
    const std::string status = bytes.substr(0, newline);
    answer.text = newline == std::string::npos ? std::string() : bytes.substr(newline + 1);
    if (status == "failed") {
        answer.succeeded = false;
    } else if (status != "ok") {
        answer.succeeded = false;
        answer.text = "unreadable answer from the running instance";
    }
    return answer;
}

}  // namespace

InstanceChannel::Reply::~Reply() {
    if (descriptor >= 0)
        close(descriptor);
}

InstanceChannel::Reply::Reply(Reply &&other) noexcept : descriptor(other.descriptor) {
    other.descriptor = -1;
}

InstanceChannel::Reply &InstanceChannel::Reply::operator=(Reply &&other) noexcept {
    if (this != &other) {
        if (descriptor >= 0)
            close(descriptor);
        descriptor = other.descriptor;
        other.descriptor = -1;
    }
    return *this;
}

void InstanceChannel::Reply::succeed(const std::string &text) { send("ok\n" + text); }

void InstanceChannel::Reply::fail(const std::string &text) { send("failed\n" + text); }

void InstanceChannel::Reply::send(const std::string &bytes) {
    if (descriptor < 0)
        return;
    const size_t length = std::min(bytes.size(), answerLimit);
    // The loop never waits for an asker: a long answer needs room to go
    // out in one piece.
    int room = int(length + 4096);
    setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    size_t sent = 0;
    while (sent < length) {
        ssize_t n = ::send(descriptor, bytes.data() + sent, length - sent,
                           MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    close(descriptor);
    descriptor = -1;
}

InstanceChannel::Answer InstanceChannel::ask(const SocketPlaces &places,
                                             const std::string &request,
                                             std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    std::vector<SocketPlace> tried = places.bindable;
    if (!places.legacy.empty())
        tried.push_back({places.legacy, false});
    for (const SocketPlace &place : tried) {
        // A directory that others could write to may hold anybody's socket.
        if (!fits(place.path) ||
            (place.privateDirectory && !isPrivateDirectory(directoryOf(place.path))))
            continue;
        struct stat info;
        if (stat(place.path.c_str(), &info) != 0)
            continue;
        // Only a socket can be stale; any other file there is the user's.
        if (!S_ISSOCK(info.st_mode))
            throwMessage("not a socket: " + place.path);
        if (info.st_uid != geteuid())
            throwMessage("instance socket of another user: " + place.path);

        Descriptor channel(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (channel.fd < 0)
            throwErrno();
        sockaddr_un address = addressOf(place.path);
        if (connect(channel.fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return exchange(channel.fd, request, limit, deadline);
        if (errno == ENOENT)
            continue;
        if (errno != ECONNREFUSED)
            throwErrno();
        // Left behind by a daemon that did not end cleanly.
        if (unlink(place.path.c_str()) != 0)
            throwErrno();
    }
    return Answer();
}

InstanceChannel::InstanceChannel(const std::vector<SocketPlace> &places) {
    std::string failure = "no place for the instance socket";
    for (const SocketPlace &place : places) {
        if (!fits(place.path))
            continue;
        if (place.privateDirectory) {
            try {
                makePrivateDirectory(directoryOf(place.path));
            } catch (const char *message) {
                failure = message;
                continue;
            }
        }
        sockaddr_un address = addressOf(place.path);
        Descriptor bound(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (bound.fd < 0)
            throwErrno();
        // Each datagram comes with its sender's credentials.
        int on = 1;
        setsockopt(bound.fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
        // The file is the user's alone, whatever the umask.
        mode_t mask = umask(0177);
        int result = bind(bound.fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        int error = errno;
        umask(mask);
        if (result == 0) {
            socketDescriptor = bound.fd;
            bound.fd = -1;
            boundPath = place.path;
            return;
        }
        // A file of that name is there: another start is just as far.
        if (error == EADDRINUSE)
            throw strerror(error);
        failure = strerror(error);
    }
    throwMessage(failure);
}

InstanceChannel::~InstanceChannel() {
    close(socketDescriptor);
    unlink(boundPath.c_str());
}

bool InstanceChannel::receive(Request &request) {
    char buffer[256];
    memset(buffer, 0, sizeof buffer);
    iovec text{buffer, sizeof buffer - 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(4 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &text;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(socketDescriptor, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) < 0)
        return false;
    bool sameUser = false;
    Reply reply;
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET)
            continue;
        if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred sender;
            memcpy(&sender, CMSG_DATA(c), sizeof sender);
            sameUser = sender.uid == geteuid();
        } else if (c->cmsg_type == SCM_RIGHTS) {
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                // The first is the way back; any other is closed.
                Reply passed(fd);
                if (i == 0)
                    reply = std::move(passed);
            }
        }
    }
    if (!sameUser)
        return false;
    request.text = buffer;
    request.reply = std::move(reply);
    return true;
}

}  // namespace Rondure
