// XPM decoding with libXpm's parser; colours are resolved here, so no display is needed.
#include "imaging/XpmSurface.h"

#include "base/Failure.h"
#include "base/FileScan.h"
#include "base/Strings.h"

#include <X11/xpm.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace Rondure {

const char *const XpmSurface::standardDatabases[] = {
    "/etc/X11/rgb.txt",
    "/usr/share/X11/rgb.txt",
    "/usr/lib/X11/rgb.txt",
    nullptr,
};

namespace {

// The colour database is a few dozen kilobytes; anything far larger is not one.
constexpr size_t maximumDatabaseSize = 1 << 20;

// The start of the file, enough for the values line.
std::string readHead(int fd) {
    char buffer[4096];
    ssize_t got;
    do
        got = pread(fd, buffer, sizeof buffer, 0);
    while (got < 0 && errno == EINTR);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

// Closes a descriptor on every way out.
struct Descriptor {
    int fd;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor() {
        if (fd >= 0)
            close(fd);
    }
};

// Parses a decimal number, saturating far above any accepted size.
const char *number(const char *at, const char *end, unsigned long &value) {
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    if (at == end || *at < '0' || *at > '9')
        return nullptr;
    value = 0;
    while (at < end && *at >= '0' && *at <= '9') {
        if (value < 1000000000ul)
            value = value * 10 + static_cast<unsigned long>(*at - '0');
        ++at;
    }
    return at;
}

// The width and height that the values line claims, looked at before the
// parser allocates for them. False when they are not plainly there; the
// decoded image is checked again in any case.
bool peekSize(const std::string &text, unsigned long &width, unsigned long &height) {
    const char *begin = text.data(), *end = begin + text.size();
    const char *values = nullptr;
    if (text.compare(0, 6, "! XPM2") == 0) {
        values = static_cast<const char *>(memchr(begin, '\n', text.size()));
    } else if (const char *brace = static_cast<const char *>(memchr(begin, '{', text.size()))) {
        values = static_cast<const char *>(memchr(brace, '"', static_cast<size_t>(end - brace)));
    }
    if (!values)
        return false;
    const char *at = number(values + 1, end, width);
    return at && number(at, end, height);
}

// `count` hex digits as a number; -1 when one is not a hex digit.
long hexValue(const char *digits, size_t count) {
    long value = 0;
    for (size_t i = 0; i < count; ++i) {
        int digit = hexDigit(digits[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

uint32_t opaque(unsigned red, unsigned green, unsigned blue) {
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

// "#rgb", "#rrggbb", "#rrrgggbbb", "#rrrrggggbbbb": the digits are the high
// bits of a 16-bit channel, and the screen shows its high byte.
bool parseSharp(const std::string &written, uint32_t &argb) {
    const size_t count = written.size() - 1;
    if (count == 0 || count % 3 != 0 || count > 12)
        return false;
    const size_t each = count / 3;
    unsigned channel[3];
    for (int i = 0; i < 3; ++i) {
        long value = hexValue(written.data() + 1 + i * each, each);
        if (value < 0)
            return false;
        const unsigned sixteen = static_cast<unsigned>(value) << (16 - 4 * each);
        channel[i] = sixteen >> 8;
    }
    argb = opaque(channel[0], channel[1], channel[2]);
    return true;
}

// "rgb:r/g/b" with one to four hex digits each, scaled to the full range.
bool parseScaled(const std::string &written, uint32_t &argb) {
    if (written.size() < 4 || strncasecmp(written.c_str(), "rgb:", 4) != 0)
        return false;
    unsigned channel[3];
    size_t at = 4;
    for (int i = 0; i < 3; ++i) {
        size_t stop = i < 2 ? written.find('/', at) : written.size();
        if (stop == std::string::npos || stop == at || stop - at > 4)
            return false;
        long value = hexValue(written.data() + at, stop - at);
        if (value < 0)
            return false;
        const long top = (1L << (4 * (stop - at))) - 1;
        const long sixteen = (value * 65535 + top / 2) / top;
        channel[i] = static_cast<unsigned>(sixteen >> 8);
        at = stop + 1;
    }
    argb = opaque(channel[0], channel[1], channel[2]);
    return true;
}

// How the database compares names: case and spaces do not count.
std::string nameKey(const char *begin, const char *end) {
    std::string key;
    for (const char *c = begin; c < end; ++c) {
        if (*c == ' ' || *c == '\t')
            continue;
        key += *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
    }
    return key;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Fills in the wanted names (keys made by nameKey, values -1) in one pass
// over an rgb.txt file: lines of "red green blue name", "!" comments.
void lookUpNames(const std::string &databasePath, std::map<std::string, long> &wanted) {
    std::string content;
    if (databasePath.empty()) {
        for (const char *const *path = XpmSurface::standardDatabases; *path; ++path)
            if (FileScan::readFile(*path, maximumDatabaseSize, content))
                break;
    } else if (!FileScan::readFile(databasePath, maximumDatabaseSize, content)) {
        return;
    }
    const char *at = content.data(), *end = at + content.size();
    while (at < end) {
        const char *lineEnd = static_cast<const char *>(memchr(at, '\n', static_cast<size_t>(end - at)));
        if (!lineEnd)
            lineEnd = end;
        unsigned long channel[3];
        const char *field = at;
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            field = number(field, lineEnd, channel[i]);
            ok = field && channel[i] <= 255;
        }
        if (ok && field < lineEnd && isSpace(*field)) {
            const char *nameEnd = lineEnd;
            while (nameEnd > field && isSpace(nameEnd[-1]))
                --nameEnd;
            auto found = wanted.find(nameKey(field, nameEnd));
            // The first line of a name counts, as in the server.
            if (found != wanted.end() && found->second < 0)
                found->second = opaque(static_cast<unsigned>(channel[0]), static_cast<unsigned>(channel[1]),
                                       static_cast<unsigned>(channel[2]));
        }
        at = lineEnd + 1;
    }
}

bool isNone(const char *written) {
    return strcasecmp(written, "none") == 0;
}

// Resolves without the database; false for names.
bool parseLiteral(const char *written, uint32_t &argb) {
    if (isNone(written)) {
        argb = 0;
        return true;
    }
    std::string text(written);
    return (text[0] == '#' && parseSharp(text, argb)) || parseScaled(text, argb);
}

// The keys of an entry in the order a colour screen uses them.
void keysOf(const XpmColor &entry, const char *keys[4]) {
    keys[0] = entry.c_color;
    keys[1] = entry.g_color;
    keys[2] = entry.g4_color;
    keys[3] = entry.m_color;
}

// Frees the parser's image on every way out.
struct ParsedImage {
    XpmImage image;
    bool parsed = false;
    ParsedImage() { memset(&image, 0, sizeof image); }
    ~ParsedImage() {
        if (parsed)
            XpmFreeXpmImage(&image);
    }
};

}  // namespace

XpmSurface::XpmSurface(const std::string &path, const std::string &colourDatabase) : ArgbSurface(0, 0) {
    FileScan::Opened result;
    Descriptor file(FileScan::openBounded(path, size_t(maximumFileSize), &result));
    if (result == FileScan::Opened::tooLarge)
        throwMessage("XPM file \"" + path + "\" is too large");
    if (file.fd < 0)
        throwMessage("cannot open XPM file \"" + path + "\"");
    decode(file.fd, path, colourDatabase);
}

XpmSurface::XpmSurface(const char *text, std::size_t length, const std::string &colourDatabase)
    : ArgbSurface(0, 0) {
    Descriptor file(memfd_create("xpm", MFD_CLOEXEC));
    if (file.fd < 0)
        throw "cannot hold XPM data";
    for (std::size_t done = 0; done < length;) {
        ssize_t put = write(file.fd, text + done, length - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw "cannot hold XPM data";
        done += static_cast<std::size_t>(put);
    }
    decode(file.fd, "XPM data", colourDatabase);
}

XpmSurface::~XpmSurface() = default;

void XpmSurface::decode(int fd, const std::string &origin, const std::string &colourDatabase) {
    const std::string quoted = "\"" + origin + "\"";
    unsigned long claimedWidth = 0, claimedHeight = 0;
    if (peekSize(readHead(fd), claimedWidth, claimedHeight) &&
        (claimedWidth > static_cast<unsigned long>(maximumSize) ||
         claimedHeight > static_cast<unsigned long>(maximumSize)))
        throwMessage("XPM image " + quoted + " is too large");

    // The parser reads the file through a name of the open descriptor: its
    // parser of text in memory reads past the end of truncated data, and a
    // name of ours cannot end in ".gz" or ".Z", which it would pipe through
    // a decompressor (a child that the daemon's SIGCHLD handler would reap).
    ParsedImage parsed;
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    const int status = XpmReadFileToXpmImage(const_cast<char *>(name.c_str()), &parsed.image, nullptr);
    if (status == XpmOpenFailed)
        throwMessage("cannot open XPM file " + quoted);
    if (status != XpmSuccess)
        throwMessage("invalid XPM data in " + quoted);
    parsed.parsed = true;
    const XpmImage &image = parsed.image;
    if (image.width > static_cast<unsigned>(maximumSize) || image.height > static_cast<unsigned>(maximumSize))
        throwMessage("XPM image " + quoted + " is too large");
    if (image.width == 0 || image.height == 0)
        throwMessage("XPM image " + quoted + " is empty");
    if (!image.data || !image.colorTable || image.ncolors == 0)
        throwMessage("invalid XPM data in " + quoted);

    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    std::vector<bool> used(image.ncolors, false);
    for (size_t i = 0; i < pixels; ++i) {
        if (image.data[i] >= image.ncolors)
            throwMessage("invalid XPM data in " + quoted);
        used[image.data[i]] = true;
    }

    // Literal colours first; the database is read once, for the names that
    // remain, and only when some remain.
    std::vector<uint32_t> colours(image.ncolors, 0);
    std::vector<bool> resolved(image.ncolors, false);
    std::map<std::string, long> names;
    for (unsigned i = 0; i < image.ncolors; ++i) {
        if (!used[i])
            continue;
        const char *keys[4];
        keysOf(image.colorTable[i], keys);
        bool named = false;
        for (const char *key : keys) {
            if (!key || !*key)
                continue;
            uint32_t literal;
            if (!parseLiteral(key, literal)) {
                names.emplace(nameKey(key, key + strlen(key)), -1);
                named = true;
            } else if (!named) {
                colours[i] = literal;
                resolved[i] = true;
                break;
            }
        }
    }
    if (!names.empty())
        lookUpNames(colourDatabase, names);
    for (unsigned i = 0; i < image.ncolors; ++i) {
        if (!used[i] || resolved[i])
            continue;
        const char *keys[4];
        keysOf(image.colorTable[i], keys);
        const char *first = nullptr;
        for (const char *key : keys) {
            if (!key || !*key)
                continue;
            if (!first)
                first = key;
            if (parseLiteral(key, colours[i])) {
                resolved[i] = true;
                break;
            }
            auto found = names.find(nameKey(key, key + strlen(key)));
            if (found != names.end() && found->second >= 0) {
                colours[i] = static_cast<uint32_t>(found->second);
                resolved[i] = true;
                break;
            }
        }
        if (!resolved[i])
            throwMessage("unknown colour \"" + std::string(first ? first : "") + "\" in " + quoted);
    }

    freeData();
    calculateSize(static_cast<int>(image.width), static_cast<int>(image.height), 32);
    allocateData();
    unsigned char *out = data;
    for (size_t i = 0; i < pixels; ++i, out += 4) {
        const uint32_t argb = colours[image.data[i]];
        out[0] = argb & 0xFF;
        out[1] = (argb >> 8) & 0xFF;
        out[2] = (argb >> 16) & 0xFF;
        out[3] = argb >> 24;
    }
}

}  // namespace Rondure
