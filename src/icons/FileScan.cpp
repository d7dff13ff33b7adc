// Bounded file and directory reads, stamps, and the XDG base directories.
#include "icons/FileScan.h"

#include "base/Home.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rondure {
namespace FileScan {

namespace {

// Atomic, so calls from several threads are counted without a lock. Each counter goes up before
// its system call, so failed calls count too.
std::atomic<size_t> stats{0};
std::atomic<size_t> listings{0};

Stamp fromStat(const struct stat &info) {
    Stamp result;
    result.exists = true;
    result.device = info.st_dev;
    result.inode = info.st_ino;
    result.seconds = info.st_mtim.tv_sec;
    result.nanoseconds = info.st_mtim.tv_nsec;
    result.size = info.st_size;
    // Judged once, when the stamp is taken, and then stored: a racy stamp stays racy however old
    // it gets, and only a new one can compare as the same.
    result.racy = isRecent(result.seconds);
    return result;
}

// An absolute path from the environment, else "".
std::string absoluteVariable(const char *name) {
    const char *value = getenv(name);
    if (!value || value[0] != '/')
        return "";
    return value;
}

}  // namespace

bool Stamp::same(const Stamp &other) const {
    // Two stamps of an absent path pass, since a default stamp is not racy: still absent means
    // unchanged.
    return !racy && !other.racy && equals(other);
}

bool Stamp::equals(const Stamp &other) const {
    if (exists != other.exists)
        return false;
    if (!exists)
        return true;
    return device == other.device && inode == other.inode && seconds == other.seconds &&
           nanoseconds == other.nanoseconds && size == other.size;
}

bool isRecent(int64_t seconds) {
    // Two seconds cover coarse file-system clocks and the tick in progress.
    int64_t now = int64_t(time(nullptr));
    // With now at 1000, times from 998 to 1002 are recent and 997 is not. The upper bound covers
    // file times slightly ahead of our clock.
    return seconds >= now - 2 && seconds <= now + 2;
}

Stamp stamp(const std::string &path) {
    ++stats;
    struct stat info;
    // Any failure, such as a directory that may not be searched, gives the same stamp as an absent
    // path.
    if (stat(path.c_str(), &info) != 0)
        return Stamp();
    return fromStat(info);
}

Stamp stampOf(int descriptor) {
    struct stat info;
    if (fstat(descriptor, &info) != 0)
        return Stamp();
    return fromStat(info);
}

size_t statCount() {
    return stats.load();
}

size_t listCount() {
    return listings.load();
}

bool readFile(const std::string &path, size_t limit, std::string &content, Stamp *fileStamp) {
    content.clear();
    // Non-blocking, so that a FIFO put in place of a file cannot stall us.
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return false;
    struct stat info;
    // Checked on the open descriptor, not the path, so the file that passes is the one read even
    // if the path is replaced meanwhile.
    bool ok = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
              info.st_size >= 0 && size_t(info.st_size) <= limit;
    if (ok) {
        // Taken before the first read, so that a later stamp is compared with the state before
        // reading. It stays filled in when the read then fails.
        if (fileStamp)
            *fileStamp = fromStat(info);
        // The file may grow while it is read: never take more than the limit.
        content.resize(size_t(info.st_size) + 1);
        size_t filled = 0;
        // The spare byte leaves room to see the end: a file of 10 bytes fills 10 of 11, and the
        // next read returns 0.
        while (filled < content.size()) {
            ssize_t got = read(descriptor, &content[filled], content.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            filled += size_t(got);
            // One byte past the limit is enough to prove the file too big.
            if (filled > limit) {
                ok = false;
                break;
            }
            // The file held more than fstat reported. With a limit of 100 and a size of 60, the
            // buffer goes from 61 to 101, not 122.
            if (filled == content.size() && content.size() <= limit)
                content.resize(std::min(limit + 1, content.size() * 2));
        }
        content.resize(ok ? filled : 0);
    }
    close(descriptor);
    return ok;
}

bool forEachEntry(const std::string &path, size_t limit,
                  const std::function<void(const char *, EntryKind, ino_t)> &visit,
                  Stamp *directoryStamp) {
    ++listings;
    DIR *directory = opendir(path.c_str());
    if (!directory)
        return false;
    if (directoryStamp)
        *directoryStamp = stampOf(dirfd(directory));
    size_t count = 0;
    while (const struct dirent *entry = readdir(directory)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // Reaching the limit still returns true, so a listing cut short looks like a complete one.
        // The "." and ".." entries were skipped before and use up none of it.
        if (count++ >= limit)
            break;
        EntryKind kind = EntryKind::other;
        switch (entry->d_type) {
        case DT_REG:
        case DT_LNK:
            kind = EntryKind::file;
            break;
        case DT_DIR:
            kind = EntryKind::directory;
            break;
        case DT_UNKNOWN: {
            struct stat info;
            // Not following links keeps the answer equal to DT_LNK: a link to a directory is a
            // file here too. If the stat fails, the kind stays other.
            if (fstatat(dirfd(directory), name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))
                    kind = EntryKind::file;
                else if (S_ISDIR(info.st_mode))
                    kind = EntryKind::directory;
            }
            break;
        }
        default:
            break;
        }
        // The name lies in readdir's buffer and may be overwritten by the next call, so a visitor
        // that keeps it must copy it, as listDirectory does into Entry.
        visit(name, kind, entry->d_ino);
    }
    closedir(directory);
    return true;
}

bool listDirectory(const std::string &path, size_t limit, std::vector<Entry> &entries,
                   Stamp *directoryStamp) {
    entries.clear();
    return forEachEntry(
        path, limit,
        [&](const char *name, EntryKind kind, ino_t inode) {
            entries.push_back(Entry{name, kind, inode});
        },
        directoryStamp);
}

bool usableName(const std::string &name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

uint64_t hash(const std::string &text, uint64_t seed) {
    uint64_t value = seed;
    // Unsigned, because a negative char would be sign-extended and alter the upper bits too.
    // Passing a result as the next seed continues the hash: "a" then "b" gives the same as "ab".
    for (unsigned char c : text) {
        value ^= c;
        value *= 1099511628211ull;
    }
    return value;
}

std::string home() {
    const char *value = getenv("HOME");
    if (value && *value)
        return value;
    return homeDirectory();
}

std::string dataHome() {
    std::string value = absoluteVariable("XDG_DATA_HOME");
    return value.empty() ? home() + "/.local/share" : value;
}

std::vector<std::string> dataDirectories() {
    const char *value = getenv("XDG_DATA_DIRS");
    std::string list = value && *value ? value : "/usr/local/share:/usr/share";
    std::vector<std::string> result;
    size_t start = 0;
    // An empty item, as in "/a::/b", is read and then dropped below. After the last item start is
    // size + 1, which ends the loop.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string item = list.substr(start, end - start);
        // Trimmed before the comparison, so "/usr/share/" and "/usr/share" count as one directory;
        // "/" itself is kept. Of duplicates the first keeps its place, which preserves the search
        // order.
        while (item.size() > 1 && item.back() == '/')
            item.pop_back();
        bool seen = false;
        for (const std::string &known : result)
            seen = seen || known == item;
        if (!item.empty() && item[0] == '/' && !seen)
            result.push_back(item);
        start = end + 1;
    }
    // Reached when the variable holds only empty or relative items, such as "share:".
    if (result.empty())
        result = {"/usr/local/share", "/usr/share"};
    return result;
}

std::string configHome() {
    std::string value = absoluteVariable("XDG_CONFIG_HOME");
    return value.empty() ? home() + "/.config" : value;
}

}  // namespace FileScan
}  // namespace Rondure
