// Bounded reads of files and directories that other programs put on disk, and
// the stamps that tell whether they changed since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Rondure {
namespace FileScan {

// What stat says about a path, enough to tell that it was replaced or
// changed. A stamp taken within a couple of seconds of the path's last change
// is "racy": a change in the same clock tick would leave the time as it was,
// so a racy stamp is never trusted to mean "unchanged".
struct Stamp {
    bool exists = false;
    bool racy = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t seconds = 0;
    long nanoseconds = 0;
    off_t size = 0;

    // Equal stamps of a path that is not racy: nothing changed.
    bool same(const Stamp &other) const;
    // Equal, whether racy or not: the same file as it was then.
    bool equals(const Stamp &other) const;
};

// One counted stat() call; absent paths give a stamp with exists false.
Stamp stamp(const std::string &path);
// The same from an open descriptor (not counted: it is part of a read).
Stamp stampOf(int descriptor);
// Whether a stamp with this modification time is racy now.
bool isRecent(int64_t seconds);

// stat() calls made through stamp(), and directories opened for listing,
// since the process started.
size_t statCount();
size_t listCount();

enum class Opened { file, cannotOpen, tooLarge };

// A descriptor (read-only, close-on-exec) of the regular file at `path` when
// it holds at most `limit` bytes; -1 otherwise, and `why` says which. It is
// opened without blocking, so a FIFO put in place of a file cannot stall us.
// `fileStamp` receives the stamp of what was opened, when given.
int openBounded(const std::string &path, size_t limit, Opened *why = nullptr,
                Stamp *fileStamp = nullptr);

// The content of a regular file of at most `limit` bytes; false for anything
// else (absent, unreadable, a FIFO or device, too big, growing past the limit
// while read). `fileStamp` receives the stamp of what was read, when given.
bool readFile(const std::string &path, size_t limit, std::string &content,
              Stamp *fileStamp = nullptr);

enum class EntryKind { file, directory, other };

struct Entry {
    std::string name;
    EntryKind kind;
    ino_t inode;
};

// The entries of a directory, without "." and "..", at most `limit` of them;
// false when it cannot be opened. Symbolic links count as files: opening one
// follows it, and a dangling one fails then. The kind comes from the listing;
// only when the file system does not say does it cost a stat (uncounted).
// `directoryStamp` receives the directory's stamp as it was before reading.
bool listDirectory(const std::string &path, size_t limit, std::vector<Entry> &entries,
                   Stamp *directoryStamp = nullptr);
// The same, handing each entry to `visit` instead of keeping them all.
bool forEachEntry(const std::string &path, size_t limit,
                  const std::function<void(const char *name, EntryKind kind, ino_t inode)> &visit,
                  Stamp *directoryStamp = nullptr);

// Names that come from outside (icon names, theme names, entry ids) and are
// joined to a directory: nothing with "/" or a NUL, not "." or "..", not empty.
bool usableName(const std::string &name);

// FNV-1a, for comparing a listing with the one before without keeping it.
uint64_t hash(const std::string &text, uint64_t seed = 1469598103934665603ull);

}  // namespace FileScan
}  // namespace Rondure
