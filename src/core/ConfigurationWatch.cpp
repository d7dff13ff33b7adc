// Watching the configuration file's directory (and its link target's) with inotify.
#include "core/ConfigurationWatch.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rondure {

namespace {

// A file created empty is written afterwards and closed: that close is the
// change. A link is complete the moment it is created.
const uint32_t interesting = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;

void splitPath(const std::string &path, std::string &directory, std::string &name) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        directory = ".";
        name = path;
    } else {
        directory = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

}  // namespace

ConfigurationWatch::ConfigurationWatch(const std::string &file_) : file(file_) {
    inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0)
        throw strerror(errno);
    arm();
}

ConfigurationWatch::~ConfigurationWatch() { close(inotify); }

void ConfigurationWatch::arm() {
    std::vector<std::string> paths{file};
    char resolved[PATH_MAX];
    struct stat info;
    if (lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        realpath(file.c_str(), resolved))
        paths.push_back(resolved);
    // Adding a directory watched already gives its watch back, so a save
    // that comes meanwhile is not missed; only what the path no longer
    // names is removed afterwards.
    std::vector<Watched> now;
    for (const std::string &path : paths) {
        std::string directory, name;
        splitPath(path, directory, name);
        // A directory that cannot be watched leaves SIGUSR1 and rondure -R.
        int w = inotify_add_watch(inotify, directory.c_str(), interesting | IN_ONLYDIR);
        if (w >= 0)
            now.push_back({w, name, directory});
    }
    for (const Watched &old : watched) {
        bool kept = false;
        for (const Watched &w : now)
            kept = kept || w.descriptor == old.descriptor;
        if (!kept)
            inotify_rm_watch(inotify, old.descriptor);
    }
    watched.swap(now);
}

std::string ConfigurationWatch::directoryOf(int watch) const {
    for (const Watched &w : watched)
        if (w.descriptor == watch)
            return w.directory;
    return std::string();
}

bool ConfigurationWatch::concerns(int watch, const char *name) const {
    for (const Watched &w : watched)
        if (w.descriptor == watch && w.name == name)
            return true;
    return false;
}

bool ConfigurationWatch::changed() {
    alignas(inotify_event) char buffer[4096];
    bool change = false;
    for (;;) {
        ssize_t length = read(inotify, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
            const inotify_event *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += sizeof(inotify_event) + event->len;
            // Events were lost: the file may have been among them.
            if (event->mask & IN_Q_OVERFLOW)
                change = true;
            if (at > length || event->len == 0 || !concerns(event->wd, event->name))
                continue;
            // A plain file is still being written when it is created; its
            // close tells. A link is whole at once.
            struct stat info;
            if ((event->mask & IN_CREATE) &&
                (lstat((directoryOf(event->wd) + "/" + event->name).c_str(), &info) != 0 ||
                 !S_ISLNK(info.st_mode)))
                continue;
            change = true;
        }
    }
    if (change)
        arm();
    return change;
}

}  // namespace Rondure
