// The instance socket's path beside a configuration file, and a probe of it.
#include "InstanceSocket.h"

#include <climits>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace RondureTest {

std::string instanceSocket(const std::string &configuration, const std::string &name) {
    char resolved[PATH_MAX];
    const std::string file = realpath(configuration.c_str(), resolved) ? resolved : configuration;
    return file + "-" + name + ".0";
}

bool served(const std::string &path) {
    int s = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path);
    bool bound = connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(s);
    return bound;
}

}  // namespace RondureTest
