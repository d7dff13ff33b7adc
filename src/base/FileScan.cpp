// Bounded file and directory reads, and stamps.
#include "base/FileScan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rondure {
namespace FileScan {

namespace {

// Atomic, so counts from several threads add up without a lock.
std::atomic<size_t> stats{0};
std::atomic<size_t> listings{0};

// Raciness is judged against the clock now and stored, so a stamp taken too soon after a change
// stays racy however long it is kept.
Stamp fromStat(const struct stat &info) {
    Stamp result;
    result.exists = true;
    result.device = info.st_dev;
    result.inode = info.st_ino;
    result.seconds = info.st_mtim.tv_sec;
    result.nanoseconds = info.st_mtim.tv_nsec;
    result.size = info.st_size;
    result.racy = isRecent(result.seconds);
    return result;
}

}  // namespace

// A racy stamp on either side gives false even when all the fields agree, so the caller looks
// again. Two stamps of an absent path are not racy and do compare as the same.
bool Stamp::same(const Stamp &other) const {
    return !racy && !other.racy && equals(other);
}

bool Stamp::equals(const Stamp &other) const {
    if (exists != other.exists)
        return false;
    if (!exists)
        return true;
    // Device and inode catch a file replaced by another one with the same size and time.
    return device == other.device && inode == other.inode && seconds == other.seconds &&
           nanoseconds == other.nanoseconds && size == other.size;
}

bool isRecent(int64_t seconds) {
    // Two seconds cover coarse file-system clocks and the tick in progress.
    int64_t now = int64_t(time(nullptr));
    // With the clock at 1000, times from 998 to 1002 are recent; 997 and 1003 are not.
    return seconds >= now - 2 && seconds <= now + 2;
}

Stamp stamp(const std::string &path) {
    ++stats;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return Stamp();
    return fromStat(info);
}

// Describes the file actually open, even if its path has since been given to another one.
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

int openBounded(const std::string &path, size_t limit, Opened *why, Stamp *fileStamp) {
    Opened result = Opened::cannotOpen;
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    if (descriptor >= 0) {
        // The checks use the descriptor, not the path, so the file judged is the one that will be
        // read. A negative size must be ruled out before the cast below, which would turn it into
        // a huge number. Whatever is not a regular file stays cannotOpen.
        if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0)
            result = size_t(info.st_size) <= limit ? Opened::file : Opened::tooLarge;
        if (result != Opened::file) {
            close(descriptor);
            descriptor = -1;
        } else if (fileStamp) {
            *fileStamp = fromStat(info);
        }
    }
    // On success the caller owns the descriptor and must close it; on refusal it is already closed
    // and -1 is returned.
    if (why)
        *why = result;
    return descriptor;
}

bool readFile(const std::string &path, size_t limit, std::string &content, Stamp *fileStamp) {
    content.clear();
    Stamp opened;
    int descriptor = openBounded(path, limit, nullptr, &opened);
    if (descriptor < 0)
        return false;
    if (fileStamp)
        *fileStamp = opened;
    // The file may grow while it is read: never take more than the limit.
    content.resize(size_t(opened.size) + 1);
    // The extra byte in the buffer leaves room for the read that returns 0 and so proves the end.
    // A 10-byte file gets 11 bytes: one read fills 10, the next returns 0.
    size_t filled = 0;
    bool ok = true;
    while (filled < content.size()) {
        ssize_t got = read(descriptor, &content[filled], content.size() - filled);
        // A signal arrived before any data did; nothing is lost by asking again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        filled += size_t(got);
        // The buffer may reach limit + 1 bytes, so one byte too many is enough to show that the
        // file outgrew the limit.
        if (filled > limit) {
            ok = false;
            break;
        }
        // A full buffer means the file grew. With a limit of 100 and a file first seen at 40
        // bytes, the buffer goes 41, 82, 101.
        if (filled == content.size() && content.size() <= limit)
            content.resize(std::min(limit + 1, content.size() * 2));
    }
    // A failed read leaves the content empty, never a partial text.
    content.resize(ok ? filled : 0);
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
    // Taken before the first readdir, so that an entry added during the listing can show up as a
    // difference against a later stamp.
    if (directoryStamp)
        *directoryStamp = stampOf(dirfd(directory));
    size_t count = 0;
    while (const struct dirent *entry = readdir(directory)) {
        const char *name = entry->d_name;
        // Other names that start with a dot are still visited.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // Stopping at the limit still returns true, as a complete listing does.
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
            // Links are not followed, so they are classed as under DT_LNK above. If this fails,
            // the kind stays other.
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
        // The name lies in readdir's buffer and is good only during this call; a visitor that
        // keeps it must copy it.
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
    // A NUL would end the path early once it is passed on as a C string.
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Passing one result as the next seed chains texts: "a" then "b" hashes like "ab", so callers need
// a separator where boundaries matter.
uint64_t hash(const std::string &text, uint64_t seed) {
    uint64_t value = seed;
    for (unsigned char c : text) {
        value ^= c;
        value *= 1099511628211ull;
    }
    return value;
}

}  // namespace FileScan
}  // namespace Rondure
