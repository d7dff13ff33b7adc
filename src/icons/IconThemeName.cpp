// The desktop's icon theme from XSETTINGS or settings.ini.
#include "icons/IconThemeName.h"

#include "base/FileScan.h"
#include "base/KeyFile.h"
#include "base/XdgDirectories.h"
#include "icons/IconTheme.h"
#include "wm/WindowManager.h"

#include <X11/Xatom.h>

#include <cstdint>
#include <string_view>

namespace Rondure {

namespace {

constexpr size_t maxPropertyBytes = 64 * 1024;
constexpr size_t maxSettingsBytes = 64 * 1024;
constexpr size_t maxThemeName = 255;

// Bounded reads from the property's bytes in its own byte order.
class Reader {
public:
    Reader(const unsigned char *bytes, size_t length, bool bigEndian)
        : data(bytes), size(length), big(bigEndian) {}

    bool skip(uint64_t count) {
        if (count > size - position)
            return false;
        position += size_t(count);
        return true;
    }
    bool card8(uint32_t &value) { return read(1, value); }
    bool card16(uint32_t &value) { return read(2, value); }
    bool card32(uint32_t &value) { return read(4, value); }
    bool bytes(uint64_t count, std::string &value) {
        if (count > size - position)
            return false;
        value.assign(reinterpret_cast<const char *>(data + position), size_t(count));
        position += size_t(count);
        return true;
    }

private:
    bool read(size_t width, uint32_t &value) {
        if (width > size - position)
            return false;
        value = 0;
        for (size_t i = 0; i < width; ++i) {
            uint32_t byte = data[position + (big ? i : width - 1 - i)];
            value = (value << 8) | byte;
        }
        position += width;
        return true;
    }

    const unsigned char *data;
    size_t size;
    size_t position = 0;
    bool big;
};

uint64_t padded(uint64_t length) {
    return (length + 3) & ~uint64_t(3);
}

std::optional<std::string> usableTheme(std::optional<std::string> name) {
    if (name && FileScan::usableName(*name) && name->size() <= maxThemeName)
        return name;
    return std::nullopt;
}

bool failed = false;

int noteFailure(Display *, XErrorEvent *) {
    failed = true;
    return 0;
}

// The settings manager may go away at any moment: its BadWindow must not
// reach the process's handler, and nothing of ours pending may reach this
// one. True when `requests` raised no error.
template <typename Requests>
bool withoutErrors(Display *display, Requests requests) {
    XSync(display, False);
    failed = false;
    ::XErrorHandler previous = XSetErrorHandler(noteFailure);
    requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return !failed;
}

Atom selectionOf(Display *display) {
    const std::string name = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
    return WindowManager::getAtom(display, name.c_str());
}

}  // namespace

std::optional<std::string> xsettingsString(const unsigned char *data, size_t size,
                                           const std::string &name) {
    if (!data || size < 12 || (data[0] != 0 && data[0] != 1))
        return std::nullopt;
    Reader reader(data, size, data[0] == 1);
    uint32_t serial, count;
    if (!reader.skip(4) || !reader.card32(serial) || !reader.card32(count))
        return std::nullopt;
    std::optional<std::string> result;
    // Each setting takes at least eight bytes, so a lying count runs out of
    // property long before it could run long.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type, nameLength, changed;
        std::string settingName;
        if (!reader.card8(type) || !reader.skip(1) || !reader.card16(nameLength) ||
            !reader.bytes(nameLength, settingName) ||
            !reader.skip(padded(nameLength) - nameLength) || !reader.card32(changed))
            return std::nullopt;
        switch (type) {
        case 0:  // integer
            if (!reader.skip(4))
                return std::nullopt;
            break;
        case 1: {  // string
            uint32_t length;
            std::string value;
            if (!reader.card32(length) || !reader.bytes(length, value) ||
                !reader.skip(padded(length) - length))
                return std::nullopt;
            if (settingName == name && !result)
                result = std::move(value);
            break;
        }
        case 2:  // colour: four 16-bit channels
            if (!reader.skip(8))
                return std::nullopt;
            break;
        default:
            return std::nullopt;
        }
    }
    return result;
}

std::optional<std::string> xsettingsIconTheme(Display *display) {
    if (!display)
        return std::nullopt;
    Window owner = XGetSelectionOwner(display, selectionOf(display));
    if (owner == None)
        return std::nullopt;
    Atom settings = WindowManager::getAtom(display, "_XSETTINGS_SETTINGS");
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    int status = BadImplementation;
    const bool clean = withoutErrors(display, [&] {
        status = XGetWindowProperty(display, owner, settings, 0, long(maxPropertyBytes / 4), False, settings,
                                    &type, &format, &items, &after, &data);
    });
    std::optional<std::string> result;
    if (status == Success && clean && data && type == settings && format == 8 && after == 0)
        result = xsettingsString(data, items, "Net/IconThemeName");
    if (data)
        XFree(data);
    return usableTheme(result);
}

std::optional<std::string> parseGtkSettingsIconTheme(const std::string &content) {
    std::optional<std::string> result;
    KeyFile file(content);
    while (file.next()) {
        if (file.atHeader() || file.group() != "Settings" || file.key() != "gtk-icon-theme-name")
            continue;
        std::string_view value = file.value();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // A later line overrides an earlier one, as the toolkit reads it.
        result = std::string(value);
    }
    return usableTheme(result);
}

std::optional<std::string> gtkSettingsIconTheme() {
    std::string content;
    if (!FileScan::readFile(xdgConfigHome() + "/gtk-3.0/settings.ini", maxSettingsBytes,
                            content))
        return std::nullopt;
    return parseGtkSettingsIconTheme(content);
}

std::optional<std::string> namedDesktopIconTheme(Display *display) {
    if (auto name = xsettingsIconTheme(display))
        return name;
    return gtkSettingsIconTheme();
}

std::string desktopIconTheme(Display *display, const std::vector<std::string> &bases) {
    if (auto name = namedDesktopIconTheme(display))
        return *name;
    if (installedThemeSpelling("Adwaita", bases) == "Adwaita")
        return "Adwaita";
    return "hicolor";
}

DesktopSettingsWatch::DesktopSettingsWatch(Display *display_)
    : display(display_), selection(selectionOf(display_)),
      settings(WindowManager::getAtom(display_, "_XSETTINGS_SETTINGS")),
      manager(WindowManager::getAtom(display_, "MANAGER")) {
    follow();
}

bool DesktopSettingsWatch::handle(const XEvent &event) {
    switch (event.type) {
    case ClientMessage:
        if (event.xclient.message_type != manager || event.xclient.format != 32 ||
            Atom(event.xclient.data.l[1]) != selection)
            return false;
        break;
    case PropertyNotify:
        return owner != None && event.xproperty.window == owner && event.xproperty.atom == settings;
    case DestroyNotify:
        if (owner == None || event.xdestroywindow.window != owner)
            return false;
        break;
    default:
        return false;
    }
    follow();
    return true;
}

void DesktopSettingsWatch::follow() {
    owner = XGetSelectionOwner(display, selection);
    if (owner == None)
        return;
    // Added to what this client selected on that window before.
    const bool selected = withoutErrors(display, [&] {
        XWindowAttributes attributes;
        long mask = PropertyChangeMask | StructureNotifyMask;
        if (XGetWindowAttributes(display, owner, &attributes))
            mask |= attributes.your_event_mask;
        XSelectInput(display, owner, mask);
    });
    // Gone already: a new manager announces itself.
    if (!selected)
        owner = None;
}

}  // namespace Rondure
