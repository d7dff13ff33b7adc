// Rendered icon pixels kept on disk between runs, keyed by the source file's state and the size.
#pragma once

#include <memory>
#include <string>

#include "imaging/ArgbSurface.h"

namespace Rondure {

// A source file as it is on disk now; a cached picture counts only while
// its source is still the same.
struct SourceFile {
    std::string path;
    long long modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    long long length = 0;
    unsigned long long inode = 0;

    // One stat; false when the path is not a readable regular file.
    static bool describe(const std::string &path, SourceFile &file);
    bool operator==(const SourceFile &other) const;
    bool operator!=(const SourceFile &other) const { return !(*this == other); }
};

// One file per picture in `directory`, named by a hash of the source path
// and the size, holding the source's path and state and the square
// picture's pixels. Files are written whole under a temporary name and
// renamed, and every read checks the header, the size and the length, so a
// torn or foreign file is only a miss. A directory that cannot be made or
// written costs speed and nothing else.
class PixelCache {
public:
    // "" keeps nothing.
    explicit PixelCache(const std::string &directory);
    virtual ~PixelCache() {}

    const std::string &getDirectory() const { return directory; }
    // The picture of `source` at `size` x `size`, or null.
    std::unique_ptr<ArgbSurface> load(const SourceFile &source, int size) const;
    // False when it could not be kept; `picture` must be `size` x `size`.
    bool store(const SourceFile &source, int size, const ArgbSurface &picture) const;
    // Where the picture of `path` at `size` is kept.
    std::string fileFor(const std::string &path, int size) const;

    // $XDG_CACHE_HOME/rondure (an absolute XDG_CACHE_HOME only), else
    // ~/.cache/rondure, else "" when there is no home directory.
    static std::string defaultDirectory();

private:
    std::string directory;
};

}  // namespace Rondure
