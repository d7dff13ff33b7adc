// Reading an XSETTINGS manager's property, and following the manager.
#include "wm/XSettings.h"

#include "wm/XConnection.h"

namespace Rondure {

namespace {

// Reads the settings that an XSETTINGS manager publishes and keeps a copy of them current. The
// manager is the owner of a per-screen selection; readFrom() fetches its property, and
// parseXSettings() decodes it through a bounded Reader, giving up the whole result if a part does
// not parse. readXSettings() does this once. XSettingsWatch repeats it on demand: handle() only
// marks the copy stale, and values() reads again at the next use. Its read() also selects the
// events on the owner that handle() looks for.
constexpr size_t maxPropertyBytes = 64 * 1024;

// Bounded reads from the property's bytes in its own byte order.
class Reader {
public:
    Reader(const unsigned char *bytes, size_t length, bool bigEndian)
        : data(bytes), size(length), big(bigEndian) {}

    bool skip(uint64_t count) {
        // Comparing with what is left avoids a sum that could overflow, and position never passes
        // size, so the subtraction cannot wrap.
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
            // Takes the most significant byte first in either order: the bytes 12 34 give 0x1234
            // when big is set and 0x3412 when not.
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

// Rounds up to a multiple of four: 5 gives 8, while 8 stays 8. In 64 bits, even the largest 32-bit
// length cannot wrap to a small one.
uint64_t padded(uint64_t length) {
    return (length + 3) & ~uint64_t(3);
}

// Global because an Xlib error handler gets no argument of the caller's; readFrom() clears it
// before each request.
bool failed = false;

int noteFailure(Display *, XErrorEvent *) {
    failed = true;
    return 0;
}

Window ownerOf(Display *display, Atom selection) {
    return XGetSelectionOwner(display, selection);
}

// The selection is named for the screen: on screen 0 it is _XSETTINGS_S0.
Atom selectionAtom(Display *display) {
    const std::string name = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
    return WindowManager::getAtom(display, name.c_str());
}

std::optional<XSettingsValues> readFrom(Display *display, Window owner, Atom property) {
    // The owner may go away at any moment: its BadWindow must not reach the
    // process's handler, and nothing of ours pending may reach this one.
    XSync(display, False);
    failed = false;
    ::XErrorHandler previous = XSetErrorHandler(noteFailure);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // The length is counted in four-byte units, so 65536 bytes are asked for as 16384.
    int status = XGetWindowProperty(display, owner, property, 0, long(maxPropertyBytes / 4), False,
                                    property, &type, &format, &items, &after, &data);
    // The call has waited for its reply, so an error it drew has already been delivered and no
    // further sync is needed.
    XSetErrorHandler(previous);
    std::optional<XSettingsValues> result;
    // A nonzero after means the property is longer than the limit; it is refused, not parsed cut
    // short. In format 8, items is the number of bytes.
    if (status == Success && !failed && data && type == property && format == 8 && after == 0)
        result = parseXSettings(data, items);
    // The parsed values hold their own copies, so the buffer can go.
    if (data)
        XFree(data);
    return result;
}

}  // namespace

std::optional<std::string> XSettingsValues::string(const std::string &name) const {
    auto found = strings.find(name);
    if (found == strings.end())
        return std::nullopt;
    return found->second;
}

std::optional<int32_t> XSettingsValues::integer(const std::string &name) const {
    auto found = integers.find(name);
    if (found == integers.end())
        return std::nullopt;
    return found->second;
}

std::optional<XSettingsValues> parseXSettings(const unsigned char *data, size_t size) {
    // Twelve bytes are the fixed header: the byte order, three unused bytes, the serial and the
    // count.
    if (!data || size < 12 || (data[0] != 0 && data[0] != 1))
        return std::nullopt;
    Reader reader(data, size, data[0] == 1);
    uint32_t serial, count;
    if (!reader.skip(4) || !reader.card32(serial) || !reader.card32(count))
        return std::nullopt;
    XSettingsValues values;
    // Each setting takes at least eight bytes, so a lying count runs out of
    // property long before it could run long.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type, nameLength, changed;
        std::string name;
        // The order of these reads is the layout of a setting, and each length must be read before
        // it is used. A name of 13 bytes is followed by 3 of padding. The value in changed is read
        // only to get past it.
        if (!reader.card8(type) || !reader.skip(1) || !reader.card16(nameLength) ||
            !reader.bytes(nameLength, name) || !reader.skip(padded(nameLength) - nameLength) ||
            !reader.card32(changed))
            return std::nullopt;
        switch (type) {
        case 0: {  // integer
            uint32_t value;
            if (!reader.card32(value))
                return std::nullopt;
            // emplace keeps an entry that is already there, so the first of two integers with the
            // same name wins. The cast turns 0xffffffff into -1.
            values.integers.emplace(name, int32_t(value));
            break;
        }
        case 1: {  // string
            uint32_t length;
            std::string value;
            if (!reader.card32(length) || !reader.bytes(length, value) ||
                !reader.skip(padded(length) - length))
                return std::nullopt;
            values.strings.emplace(name, std::move(value));
            break;
        }
        case 2:  // colour: four 16-bit channels
            // Colours are not kept, but their bytes must be passed to reach the next setting.
            if (!reader.skip(8))
                return std::nullopt;
            break;
        default:
            // The size of an unknown type is unknown too, so the next setting cannot be found.
            return std::nullopt;
        }
    }
    return values;
}

std::optional<XSettingsValues> readXSettings(Display *display) {
    if (!display)
        return std::nullopt;
    Window owner = ownerOf(display, selectionAtom(display));
    if (owner == None)
        return std::nullopt;
    return readFrom(display, owner, WindowManager::getAtom(display, "_XSETTINGS_SETTINGS"));
}

XSettingsWatch::XSettingsWatch(Display *display_)
    : display(display_), selection(selectionAtom(display_)),
      property(WindowManager::getAtom(display_, "_XSETTINGS_SETTINGS")),
      manager(WindowManager::getAtom(display_, "MANAGER")) {}

void XSettingsWatch::watch() {
    stale = true;
    read();
}

bool XSettingsWatch::handle(const XEvent &event) {
    switch (event.type) {
    // This message reaches only clients that selected StructureNotifyMask on the root window,
    // while read() selects on the owner alone. Managers of other selections announce themselves
    // the same way, hence the test of the second data item.
    case ClientMessage:
        // A new manager took the selection.
        if (event.xclient.message_type != manager || event.xclient.format != 32 ||
            Atom(event.xclient.data.l[1]) != selection)
            return false;
        break;
    case PropertyNotify:
        if (owner == None || event.xproperty.window != owner || event.xproperty.atom != property)
            return false;
        break;
    case DestroyNotify:
        if (owner == None || event.xdestroywindow.window != owner)
            return false;
        break;
    default:
        return false;
    }
    // Reading is put off, so a burst of events costs one read at the next values().
    stale = true;
    return true;
}

const XSettingsValues &XSettingsWatch::values() {
    if (stale)
        read();
    return current;
}

void XSettingsWatch::read() {
    stale = false;
    ++readCount;
    const Window now = ownerOf(display, selection);
    // Events are selected before the property is read: a change in between then brings a
    // PropertyNotify and another read, where the opposite order could miss it.
    if (now != owner && now != None)
        // Its property and its end; a window gone by now gives a BadWindow
        // that the process's handler passes over, and no events.
        XSelectInput(display, now, PropertyChangeMask | StructureNotifyMask);
    owner = now;
    // Cleared first, so that a missing manager or a failed read leaves no settings instead of
    // outdated ones.
    current = XSettingsValues();
    if (owner == None)
        return;
    if (std::optional<XSettingsValues> values = readFrom(display, owner, property))
        current = std::move(*values);
}

}  // namespace Rondure
