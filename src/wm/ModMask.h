// Modifier words of the configuration resolved against the server's mapping.
#pragma once

#include <X11/Xlib.h>

namespace Rondure {

// Reads the modifier mapping once and tells which mask bit a modifier word
// ("Control", "Alt", "Num_Lock", "Mod4", ...) stands for on this server.
// Names resolve only through a fixed set of watched keys; see getMaskByName.
class ModMask {
public:
    struct Modifier {
        const char *name;
        int index;
        unsigned int mask;
    };
    struct Entry {
        KeyCode keyCode;
        const char *keyName;
        const Modifier *modifier;
        char *shortName;
    };

    // Throws "out of memory" when the table cannot be allocated.
    explicit ModMask(Display *display);
    virtual ~ModMask();
    ModMask(const ModMask &) = delete;
    ModMask &operator=(const ModMask &) = delete;

    // The mask of the modifier that `name` names; 0 when null, empty or unknown.
    unsigned int getMaskByName(const char *name) const;

private:
    int numberOfEntries;
    Entry *entries;
};

}  // namespace Rondure
