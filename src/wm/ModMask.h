// Modifier words of the configuration resolved against the server's mapping.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace Rondure {

// The part of a keyboard that modifier words depend on: where the watched
// keys sit, and which key codes each of the eight modifiers holds. Reading it
// is the only step that needs the server.
struct ModifierMapping {
    // One code per watched key (ModMask::watchedKeys order), 0 where the
    // keyboard has no such key.
    std::vector<KeyCode> watchedCodes;
    // keysPerModifier codes for each modifier index 0 (Shift) to 7 (Mod5);
    // empty when the server gave no mapping.
    int keysPerModifier = 0;
    std::vector<KeyCode> modifierCodes;

    static ModifierMapping read(Display *display);
};

// Tells which mask bit a modifier word ("Control", "Alt", "Num_Lock", "Mod4",
// ...) stands for on one keyboard. Names resolve through a fixed set of
// watched keys, except "Lock", which is always LockMask; see getMaskByName.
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

    static const char *const watchedKeys[];
    static const int watchedKeyCount;

    // Reads the display's mapping once. Throws "out of memory" when the table
    // cannot be allocated.
    explicit ModMask(Display *display);
    explicit ModMask(const ModifierMapping &mapping);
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
