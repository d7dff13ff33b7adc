// The settings an XSETTINGS manager publishes: read from its property, and
// followed from the events that tell of a new manager or new values.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace Rondure {

// The string and integer settings of one _XSETTINGS_SETTINGS property;
// colours are passed over.
struct XSettingsValues {
    std::map<std::string, std::string> strings;
    std::map<std::string, int32_t> integers;

    // The first setting of each name counts, as in the property's order.
    std::optional<std::string> string(const std::string &name) const;
    std::optional<int32_t> integer(const std::string &name) const;
};

// Nothing when the property is malformed anywhere: a length or count that
// runs past its end, an unknown byte order or setting type.
std::optional<XSettingsValues> parseXSettings(const unsigned char *data, size_t size);

// The values of the manager of the default screen now, one read; nothing
// when none runs or its property is not well formed.
std::optional<XSettingsValues> readXSettings(Display *display);

// Follows the manager of the default screen: a new manager announces itself
// on the root window (MANAGER), the one there changes its property, or goes.
// Reads only when asked after such an event, so that asking costs nothing
// while nothing changes.
class XSettingsWatch {
public:
    explicit XSettingsWatch(Display *display);
    virtual ~XSettingsWatch() = default;
    XSettingsWatch(const XSettingsWatch &) = delete;
    XSettingsWatch &operator=(const XSettingsWatch &) = delete;

    // StructureNotify on the root must be selected by its owner (the
    // manager's MANAGER message comes with it); this selects the property
    // and the end of the manager's window.
    void watch();
    // True when `event` tells of new settings; they are read at the next ask.
    bool handle(const XEvent &event);
    // The settings as the manager has them; empty without one.
    const XSettingsValues &values();
    // Counts the reads from the server.
    unsigned long reads() const { return readCount; }

private:
    void read();

    Display *display;
    Atom selection;
    Atom property;
    Atom manager;
    Window owner = None;
    bool stale = true;
    unsigned long readCount = 0;
    XSettingsValues current;
};

}  // namespace Rondure
