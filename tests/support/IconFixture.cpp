// Writing icon themes, desktop entries, SVG and XPM pictures and window icons, and a settings manager.
#include "IconFixture.h"

#include "PngFixture.h"
#include "TempDir.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <stdexcept>

namespace RondureTest {

// Builds icon test data in two ways: as files on disk and as properties in an X server. The file
// writers compose their text in memory and create the parent directories before writing, so a test
// can name a path in a tree that does not exist yet. The settings manager serialises its values
// into one byte block, stores it on a window of its own and then claims the selection that leads
// clients to that window. Each later publish replaces the whole block under a higher serial.
void makeDirectories(const std::string &directory) {
    std::filesystem::create_directories(directory);
}

void writeFileMakingDirectories(const std::string &path, const std::string &content) {
    makeDirectories(std::filesystem::path(path).parent_path().string());
    writeFile(path, content);
}

// Call this after the last write into the tree, because adding a file gives its directory a fresh
// modification time again. Symbolic links are dated themselves and their targets left alone.
void dateBack(const std::string &directory) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    // The first entry is the access time and the second the modification time; both get the same
    // stamp.
    times[1] = times[0];
    utimensat(AT_FDCWD, directory.c_str(), times, AT_SYMLINK_NOFOLLOW);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(directory))
        utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void writeSvg(const std::string &path, uint32_t rgb) {
    char colour[8];
    // The mask drops an alpha byte, so the text has six digits and fits the buffer with its
    // terminator: 0xff00ff00 becomes "00ff00".
    snprintf(colour, sizeof colour, "%06x", rgb & 0xffffffu);
    writeFileMakingDirectories(path, std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" "
                                                 "height=\"48\" viewBox=\"0 0 48 48\">"
                                                 "<rect width=\"48\" height=\"48\" fill=\"#") +
                                         colour + "\"/></svg>\n");
}

void writeXpm(const std::string &path, int size, uint32_t rgb) {
    char header[64], colour[32];
    // The header values are width, height, one colour and one character per pixel, which is why
    // each row below is `size` dots.
    snprintf(header, sizeof header, "\"%d %d 1 1\",\n", size, size);
    snprintf(colour, sizeof colour, "\". c #%06X\",\n", rgb & 0xffffffu);
    std::string text = "/* XPM */\nstatic char *icon[] = {\n";
    text += header;
    text += colour;
    // Rows are separated by commas and the last has none: size 2 gives "..", with a comma and then
    // ".." without.
    for (int y = 0; y < size; ++y)
        text += "\"" + std::string(size_t(size), '.') + (y + 1 < size ? "\",\n" : "\"\n");
    text += "};\n";
    writeFileMakingDirectories(path, text);
}

void writePngMakingDirectories(const std::string &path, int size, uint32_t argb) {
    makeDirectories(std::filesystem::path(path).parent_path().string());
    writePng(path, size, size, argb);
}

// Each entry appears twice, in the comma-separated Directories list and as a group of the same
// name. Two entries "48/apps" and "64/apps" give Directories=48/apps,64/apps followed by the
// groups [48/apps] and [64/apps].
void writeIndexTheme(const std::string &themeDirectory, const std::string &inherits,
                     const std::vector<ThemeDirectory> &directories) {
    std::string list, groups;
    for (const ThemeDirectory &d : directories) {
        list += (list.empty() ? "" : ",") + d.path;
        groups += "\n[" + d.path + "]\nSize=" + std::to_string(d.size) + "\nType=" + d.type + "\n";
        if (d.minSize)
            groups += "MinSize=" + std::to_string(d.minSize) + "\n";
        if (d.maxSize)
            groups += "MaxSize=" + std::to_string(d.maxSize) + "\n";
        if (d.threshold)
            groups += "Threshold=" + std::to_string(d.threshold) + "\n";
        if (d.scale != 1)
            groups += "Scale=" + std::to_string(d.scale) + "\n";
    }
    // The theme's name is the last path component, so a trailing slash on `themeDirectory` would
    // leave it empty.
    std::string name = std::filesystem::path(themeDirectory).filename().string();
    writeFileMakingDirectories(themeDirectory + "/index.theme",
                               "[Icon Theme]\nName=" + name + "\n" +
                                   (inherits.empty() ? "" : "Inherits=" + inherits + "\n") +
                                   "Directories=" + list + "\n" + groups);
    // The listed directories exist even when a test puts no icon into them.
    for (const ThemeDirectory &d : directories)
        makeDirectories(themeDirectory + "/" + d.path);
}

void writeDesktopEntry(const std::string &path, const std::map<std::string, std::string> &keys) {
    std::string text = "[Desktop Entry]\nType=Application\n";
    for (const auto &key : keys)
        text += key.first + "=" + key.second + "\n";
    writeFileMakingDirectories(path, text);
}

// Width and height come first, then one item per pixel: a 2 x 1 image gives 4 items. Items are
// unsigned long because Xlib takes 32-bit property data as longs, whatever their size.
std::vector<unsigned long> windowIconImage(unsigned long width, unsigned long height, uint32_t argb) {
    std::vector<unsigned long> items{width, height};
    items.insert(items.end(), width * height, argb);
    return items;
}

namespace {

// Lowest byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void put32(std::vector<unsigned char> &bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// Pads the whole buffer, not the text alone, to a multiple of four. The two agree because the text
// starts on such a boundary: the 17 bytes of "Net/IconThemeName" gain 3 zeros.
void putPadded(std::vector<unsigned char> &bytes, const std::string &text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    while (bytes.size() % 4)
        bytes.push_back(0);
}

}  // namespace

SettingsManager::SettingsManager(const std::string &display, const std::string &iconTheme,
                                 std::optional<int> xftDpi)
    : connection(XOpenDisplay(display.c_str())) {
    if (!connection)
        throw std::runtime_error("the settings manager cannot open " + display);
    window = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0);
    // The property is in place before the selection has an owner, so a client that finds the owner
    // can read the settings at once.
    publish(iconTheme, xftDpi);
    const Atom selection = XInternAtom(connection, "_XSETTINGS_S0", False);
    XSetSelectionOwner(connection, selection, window, CurrentTime);
    // As managers announce themselves.
    XEvent announce{};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = DefaultRootWindow(connection);
    announce.xclient.message_type = XInternAtom(connection, "MANAGER", False);
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = long(selection);
    announce.xclient.data.l[2] = long(window);
    // Goes to the clients that selected StructureNotifyMask on the root, which is how they learn
    // of a new manager without polling.
    XSendEvent(connection, DefaultRootWindow(connection), False, StructureNotifyMask, &announce);
    XSync(connection, False);
}

void SettingsManager::publish(const std::string &iconTheme, std::optional<int> xftDpi) {
    auto putName = [](std::vector<unsigned char> &bytes, uint8_t type, const std::string &name) {
        bytes.push_back(type);
        bytes.push_back(0);
        // The length is that of the name without its padding, in two bytes, low byte first.
        bytes.push_back(uint8_t(name.size()));
        bytes.push_back(uint8_t(name.size() >> 8));
        putPadded(bytes, name);
        put32(bytes, 0);  // last change
    };
    // Little-endian, the serial, the settings.
    std::vector<unsigned char> bytes{0, 0, 0, 0};
    put32(bytes, ++serial);
    // The count has to match the blocks appended below: 0, 1 or 2.
    put32(bytes, uint32_t(!iconTheme.empty()) + uint32_t(xftDpi.has_value()));
    if (!iconTheme.empty()) {
        putName(bytes, 1, "Net/IconThemeName");
        put32(bytes, uint32_t(iconTheme.size()));
        putPadded(bytes, iconTheme);
    }
    if (xftDpi) {
        putName(bytes, 0, "Xft/DPI");
        put32(bytes, uint32_t(*xftDpi));
    }
    Atom settings = XInternAtom(connection, "_XSETTINGS_SETTINGS", False);
    XChangeProperty(connection, window, settings, settings, 8, PropModeReplace, bytes.data(), int(bytes.size()));
    XSync(connection, False);
}

// Closing the connection makes the server destroy the window and with it the property and the
// selection's ownership, so nothing is released by hand.
SettingsManager::~SettingsManager() {
    XCloseDisplay(connection);
}

}  // namespace RondureTest
