// A theme's icon-theme.cache, read where a lookup needs it: which of the
// theme's directories hold an icon name, without listing them.
#pragma once

#include "base/FileScan.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Rondure {

// The file is outside input: every offset, count and string is checked
// against the file's size before it is read, and a chain that loops ends.
// It is read with pread through a few blocks kept in memory rather than
// mapped, so a file cut short meanwhile reads as broken instead of ending
// the process with SIGBUS, and a big cache (Papirus: 3 MB) costs 32 KiB.
class IconThemeCache {
public:
    // What the cache says each image is, by file name extension.
    static constexpr unsigned xpm = 1, svg = 2, png = 4;

    IconThemeCache() = default;
    ~IconThemeCache();
    IconThemeCache(const IconThemeCache &) = delete;
    IconThemeCache &operator=(const IconThemeCache &) = delete;

    // Opens `path`; false (and nothing held) for anything that is not a
    // cache of the known version with a readable header and directory list.
    bool open(const std::string &path);
    const FileScan::Stamp &stamp() const { return fileStamp; }
    // The directories the cache knows, relative to the theme's directory.
    const std::vector<std::string> &directories() const { return names; }

    enum class Result { found, absent, broken };
    // Calls `image(directory, extensions)` for each directory holding `name`
    // (directory indexes into directories(), extensions a mask of the
    // constants above). `broken` when the file turns out malformed on the way.
    Result images(std::string_view name,
                  const std::function<void(size_t, unsigned)> &image) const;

private:
    bool byte(size_t offset, unsigned char &value) const;
    bool card16(size_t offset, uint32_t &value) const;
    bool card32(size_t offset, uint32_t &value) const;
    // The NUL-terminated string at `offset`; false when it runs off the end
    // or is longer than any name.
    bool string(size_t offset, std::string &value) const;
    void release();

    static constexpr size_t blockSize = 4096;
    struct Block {
        size_t index = SIZE_MAX;
        size_t length = 0;
        unsigned long used = 0;
        unsigned char bytes[blockSize];
    };

    int descriptor = -1;
    size_t size = 0;
    mutable Block blocks[8];
    mutable unsigned long clock = 0;
    uint32_t hashOffset = 0;
    uint32_t buckets = 0;
    std::vector<std::string> names;
    FileScan::Stamp fileStamp;
};

}  // namespace Rondure
