// Tells the event loop when the configuration file was saved, through inotify.
#pragma once

#include <string>
#include <vector>

namespace Rondure {

// Watches the directory of the file rather than the file: editors write a
// new file and rename it over the old one, which a watch on the old inode
// would never see. A symbolic link is followed to the file it names, whose
// directory is watched too. Nothing is read while nothing happens; the
// descriptor goes into the loop's select.
class ConfigurationWatch {
public:
    // Throws the strerror text when inotify cannot be had.
    explicit ConfigurationWatch(const std::string &file);
    ~ConfigurationWatch();
    ConfigurationWatch(const ConfigurationWatch &) = delete;
    ConfigurationWatch &operator=(const ConfigurationWatch &) = delete;

    int descriptor() const { return inotify; }
    // Reads what the descriptor holds; true when it tells that the file
    // was written and closed, renamed into place, or replaced by a new
    // link. The watches then follow the link anew.
    bool changed();

private:
    struct Watched {
        int descriptor;
        std::string name;  // the entry in that directory
        std::string directory;
    };
    void arm();
    bool concerns(int watch, const char *name) const;
    std::string directoryOf(int watch) const;

    std::string file;
    int inotify = -1;
    std::vector<Watched> watched;
};

}  // namespace Rondure
