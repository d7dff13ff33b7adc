// Checking a file before reading it, so that nothing blocks and a refusal says why.
#include "base/ReadableFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Rondure {

namespace {

std::string reasonOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "missing";
    case EACCES:
        return "no permission";
    case EISDIR:
        return "a directory";
    default:
        return strerror(error);
    }
}

}  // namespace

bool isOpenPipe(const std::string &path) {
    struct stat info;
    struct statfs filesystem;
    // An anonymous pipe lives on no file system of its own but pipefs.
    return stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode) &&
           statfs(path.c_str(), &filesystem) == 0 && filesystem.f_type == PIPEFS_MAGIC;
}

std::string whyUnreadable(const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return reasonOf(errno);
    if (S_ISDIR(info.st_mode))
        return "a directory";
    if (isOpenPipe(path))
        return std::string();
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return reasonOf(errno);
    close(fd);
    return std::string();
}

}  // namespace Rondure
