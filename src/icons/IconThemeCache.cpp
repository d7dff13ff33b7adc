// Reading icon-theme.cache: a header, a directory list, and a hash table of
// icon names with, for each, the directories and extensions it has. All
// numbers are big-endian.
#include "icons/IconThemeCache.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rondure {

namespace {

// Answers which directories of a theme hold an icon name by walking the cache's hash table on
// disk. open() checks the header, copies the directory list into memory and keeps the descriptor;
// images() then hashes a name, follows one bucket's chain and reports directory indexes with
// extension masks. Both read through byte(), which holds eight 4 KiB blocks and replaces the least
// recently used. Those blocks and their clock are mutable, so even const lookups change shared
// state, and two threads must not use one object at once.
constexpr size_t maxCacheBytes = size_t(256) << 20;
constexpr uint32_t maxDirectories = 4096;
// Ends a bucket's chain. An empty bucket holds it too, so a lookup there is absent without reading
// an entry.
constexpr uint32_t end = 0xffffffffu;
constexpr size_t maxString = 4096;

// The hash the file's table is built with: h = h * 31 + c over the name's
// bytes taken as signed chars, the first byte as the start.
uint32_t nameHash(std::string_view name) {
    if (name.empty())
        return 0;
    // The sign matters for bytes above 0x7f: 0xC3 enters as -61, not 195, and would otherwise lead
    // to another bucket. "ab" gives 97 * 31 + 98 = 3105.
    uint32_t h = uint32_t(int32_t(static_cast<signed char>(name[0])));
    for (size_t i = 1; i < name.size(); ++i)
        h = (h << 5) - h + uint32_t(int32_t(static_cast<signed char>(name[i])));
    return h;
}

}  // namespace

IconThemeCache::~IconThemeCache() {
    release();
}

void IconThemeCache::release() {
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
    size = 0;
    names.clear();
    // Blocks are known only by their number, so without this the next file opened would be
    // answered from the old one's bytes.
    for (Block &block : blocks)
        block.index = SIZE_MAX;
}

bool IconThemeCache::byte(size_t offset, unsigned char &value) const {
    if (offset >= size)
        return false;
    size_t index = offset / blockSize;
    Block *chosen = &blocks[0];
    for (Block &block : blocks) {
        if (block.index == index) {
            chosen = &block;
            break;
        }
        if (block.used < chosen->used)
            chosen = &block;
    }
    // Offset 5000 is byte 904 of block 1. A failed read leaves the block marked as holding
    // nothing, so the next request tries again.
    if (chosen->index != index) {
        ssize_t got;
        do
            got = pread(descriptor, chosen->bytes, blockSize, off_t(index * blockSize));
        while (got < 0 && errno == EINTR);
        chosen->index = got > 0 ? index : SIZE_MAX;
        chosen->length = got > 0 ? size_t(got) : 0;
    }
    chosen->used = ++clock;
    size_t within = offset % blockSize;
    // A file that shrank since it was opened reads short: broken.
    if (chosen->index != index || within >= chosen->length)
        return false;
    value = chosen->bytes[within];
    return true;
}

bool IconThemeCache::card16(size_t offset, uint32_t &value) const {
    unsigned char high, low;
    if (!byte(offset, high) || !byte(offset + 1, low))
        return false;
    value = uint32_t(high) << 8 | low;
    return true;
}

bool IconThemeCache::card32(size_t offset, uint32_t &value) const {
    uint32_t high, low;
    if (!card16(offset, high) || !card16(offset + 2, low))
        return false;
    value = high << 16 | low;
    return true;
}

bool IconThemeCache::string(size_t offset, std::string &value) const {
    value.clear();
    for (size_t i = 0; i <= maxString; ++i) {
        unsigned char c;
        if (!byte(offset + i, c))
            return false;
        if (c == '\0')
            return true;
        value.push_back(char(c));
    }
    return false;
}

bool IconThemeCache::open(const std::string &path) {
    release();
    // O_NONBLOCK keeps a FIFO at this path from hanging the open; the S_ISREG check below then
    // refuses it.
    descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return false;
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 12 ||
        uint64_t(info.st_size) > maxCacheBytes) {
        release();
        return false;
    }
    fileStamp = FileScan::stampOf(descriptor);
    size = size_t(info.st_size);
    uint32_t major, minor, directoryList, count;
    // The order carries the bounds: reading the bucket count at hashOffset proves hashOffset + 4
    // fits in the file, so the subtraction after it cannot wrap. With 100 bytes and hashOffset 40,
    // 56 remain, enough for 14 buckets. The directory list is checked the same way.
    bool ok = card16(0, major) && card16(2, minor) && major == 1 && minor == 0 &&
              card32(4, hashOffset) && card32(8, directoryList) && card32(hashOffset, buckets) &&
              buckets > 0 && uint64_t(buckets) * 4 <= uint64_t(size) - hashOffset - 4 &&
              card32(directoryList, count) && count <= maxDirectories &&
              uint64_t(count) * 4 <= uint64_t(size) - directoryList - 4;
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint32_t offset;
        std::string name;
        ok = card32(directoryList + 4 + size_t(i) * 4, offset) && string(offset, name);
        if (ok)
            names.push_back(std::move(name));
    }
    if (!ok)
        release();
    return ok;
}

IconThemeCache::Result IconThemeCache::images(
    std::string_view name, const std::function<void(size_t, unsigned)> &image) const {
    if (descriptor < 0)
        return Result::broken;
    uint32_t offset;
    if (!card32(hashOffset + 4 + size_t(nameHash(name) % buckets) * 4, offset))
        return Result::broken;
    // Each entry takes twelve bytes, so a longer chain must loop.
    for (size_t steps = 0; offset != end; ++steps) {
        uint32_t chain, nameOffset, listOffset;
        std::string entry;
        if (steps > size / 12 || !card32(offset, chain) || !card32(size_t(offset) + 4, nameOffset) ||
            !card32(size_t(offset) + 8, listOffset) || !string(nameOffset, entry))
            return Result::broken;
        // Different names can share a bucket, so the full name decides.
        if (entry != name) {
            offset = chain;
            continue;
        }
        uint32_t count;
        if (!card32(listOffset, count) || uint64_t(count) * 8 > uint64_t(size) - listOffset - 4)
            return Result::broken;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t directory, flags;
            size_t at = size_t(listOffset) + 4 + size_t(i) * 8;
            if (!card16(at, directory) || !card16(at + 2, flags))
                return Result::broken;
            // An index outside the directory list is skipped, so the callback may index
            // directories() unchecked. The result can therefore be found without any call, or
            // broken after some calls.
            if (directory < names.size())
                image(directory, flags & (xpm | svg | png));
        }
        return Result::found;
    }
    return Result::absent;
}

}  // namespace Rondure
