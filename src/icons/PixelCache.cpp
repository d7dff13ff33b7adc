// The disk cache of rendered icons: atomic writes, reads that trust nothing they find.
#include "icons/PixelCache.h"

#include "base/XdgDirectories.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Rondure {

namespace {

// "RNDC", version, width, height, modified seconds and nanoseconds, length,
// inode, path length (all little-endian), the path, then the pixels.
constexpr size_t headerSize = 4 + 4 + 4 + 4 + 8 + 8 + 8 + 8 + 4;
// Stored in every header and compared byte for byte by load(), so a new number turns each file
// written under the old one into a miss. Raise it whenever the layout or the meaning of the pixels
// changes.
constexpr uint32_t version = 1;
// Paths longer than this are not cached.
constexpr size_t maximumPathLength = 4096;

// Appends the lowest `bytes` bytes of `value`, lowest first, whatever the byte order of the
// machine: 258 in 4 bytes gives 2, 1, 0, 0. `bytes` must not exceed 8, or the shift would leave
// the width of the value.
void put(std::vector<unsigned char> &out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Both store() and load() build the header here, so a read only has to compare bytes and never
// parses a field. The square's size goes in twice, as width and height. The result is 52 bytes
// plus the path.
std::vector<unsigned char> headerOf(const SourceFile &source, int size) {
    std::vector<unsigned char> header{'R', 'N', 'D', 'C'};
    put(header, version, 4);
    put(header, static_cast<uint64_t>(size), 4);
    put(header, static_cast<uint64_t>(size), 4);
    put(header, static_cast<uint64_t>(source.modifiedSeconds), 8);
    put(header, static_cast<uint64_t>(source.modifiedNanoseconds), 8);
    put(header, static_cast<uint64_t>(source.length), 8);
    put(header, source.inode, 8);
    put(header, source.path.size(), 4);
    header.insert(header.end(), source.path.begin(), source.path.end());
    return header;
}

// FNV-1a: names spread over the directory; the path inside decides.
uint64_t hashOf(const std::string &text) {
    uint64_t hash = 14695981039346656037ull;
    // Unsigned, so that a byte above 0x7F is mixed in as 128 to 255 and not sign-extended into the
    // upper bits.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Goes on after short reads and interruptions. An end of file before `length` bytes is a failure,
// so a true result means the whole buffer is filled.
bool readAll(int fd, unsigned char *into, size_t length) {
    while (length > 0) {
        ssize_t got = read(fd, into, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

// A write may take only part of the bytes; the loop goes on from there until all are out or an
// error comes.
bool writeAll(int fd, const unsigned char *bytes, size_t length) {
    while (length > 0) {
        ssize_t put = write(fd, bytes, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        length -= static_cast<size_t>(put);
    }
    return true;
}

// mkdir -p, private to the user where it creates.
bool makeDirectories(const std::string &path) {
    struct stat info;
    // stat follows links, so a symbolic link to a directory is as good as one.
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // Makes each prefix in turn: for "/a/b" first "/a", then, when no further slash is found, the
    // whole path, which also ends the loop.
    for (size_t at = 1; at != std::string::npos;) {
        at = path.find('/', at + 1);
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST above may have been a plain file in the way, so the end result is looked at once
    // more.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// `file` is touched only on success. Links are followed: the state is that of the target, while
// the path stays as it was given.
bool SourceFile::describe(const std::string &path, SourceFile &file) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    file.path = path;
    file.modifiedSeconds = info.st_mtim.tv_sec;
    file.modifiedNanoseconds = info.st_mtim.tv_nsec;
    file.length = info.st_size;
    file.inode = info.st_ino;
    return true;
}

// The inode tells apart a file that was renamed over the old one with the same time and length.
bool SourceFile::operator==(const SourceFile &other) const {
    return path == other.path && modifiedSeconds == other.modifiedSeconds &&
           modifiedNanoseconds == other.modifiedNanoseconds && length == other.length && inode == other.inode;
}

PixelCache::PixelCache(const std::string &directory_) : directory(directory_) {}

// Two paths with the same hash and size share one file: the later store() replaces the earlier
// picture, and the path in the header makes the other a miss. The longest name takes 35 bytes with
// its NUL, well within the buffer.
std::string PixelCache::fileFor(const std::string &path, int size) const {
    char name[64];
    snprintf(name, sizeof name, "/%016llx-%d.argb", static_cast<unsigned long long>(hashOf(path)), size);
    return directory + name;
}

std::unique_ptr<ArgbSurface> PixelCache::load(const SourceFile &source, int size) const {
    // The upper bound also keeps the byte count within an int: 4096 x 4096 x 4 is 67108864.
    if (directory.empty() || size < 1 || size > 4096 || source.path.size() > maximumPathLength)
        return nullptr;
    const std::vector<unsigned char> expected = headerOf(source, size);
    const size_t pixelBytes = static_cast<size_t>(size) * static_cast<size_t>(size) * 4;
    // O_NOFOLLOW refuses a link at this name, and O_NONBLOCK keeps a FIFO there from holding up
    // the open until a writer comes.
    int fd = open(fileFor(source.path, size).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat info;
    std::vector<unsigned char> header(expected.size());
    std::unique_ptr<ArgbSurface> picture;
    // Checked on the open descriptor, so the file judged is the file read. The length is compared
    // before any picture is allocated: for size 48 and a path of 20 bytes it must be 72 + 9216 =
    // 9288.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<unsigned long long>(info.st_size) == expected.size() + pixelBytes &&
        readAll(fd, header.data(), header.size()) && header == expected) {
        picture.reset(new ArgbSurface(size, size));
        // The surface's own byte count must agree, or the read would run past its buffer or leave
        // part of it unfilled.
        if (picture->getSize() != static_cast<int>(pixelBytes) ||
            !readAll(fd, picture->getData(), pixelBytes))
            picture.reset();
    }
    close(fd);
    return picture;
}

bool PixelCache::store(const SourceFile &source, int size, const ArgbSurface &picture) const {
    const size_t pixelBytes = static_cast<size_t>(size) * static_cast<size_t>(size) * 4;
    if (directory.empty() || source.path.size() > maximumPathLength || picture.getWidth() != size ||
        picture.getHeight() != size || picture.getSize() != static_cast<int>(pixelBytes) ||
        !makeDirectories(directory))
        return false;
    // In the same directory as the final file, because rename() cannot cross file systems.
    // mkostemp() replaces the X's in place, so the string holds the real name afterwards.
    std::string temporary = directory + "/.new-XXXXXX";
    int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::vector<unsigned char> header = headerOf(source, size);
    bool written = writeAll(fd, header.data(), header.size()) && writeAll(fd, picture.getData(), pixelBytes);
    // A full disk may show only when the file is closed.
    written = close(fd) == 0 && written;
    // The rename replaces an older picture in one step; a reader that already has the old file
    // open goes on reading it whole.
    if (written && rename(temporary.c_str(), fileFor(source.path, size).c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

// An empty result is a valid directory for the constructor: load() then misses and store() returns
// false.
std::string PixelCache::defaultDirectory() {
    const std::string cache = xdgCacheHome();
    return cache.empty() ? "" : cache + "/rondure";
}

}  // namespace Rondure
