// Modifier masks from the server's modifier mapping.
#include "wm/ModMask.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Rondure {

namespace {

// Words become mask bits in two steps: ModifierMapping::read() copies key codes and modifier rows
// from the server, then the ModMask constructor links each watched key to a modifier whose row
// holds its code. getMaskByName() searches that finished table and needs no display. The rows come
// from the server in the order Shift to Mod5 and index this array directly, so its order must not
// change.
const ModMask::Modifier modifiers[] = {
    {"Shift", 0, ShiftMask},  {"Lock", 1, LockMask}, {"Control", 2, ControlMask},
    {"Mod1", 3, Mod1Mask},    {"Mod2", 4, Mod2Mask}, {"Mod3", 5, Mod3Mask},
    {"Mod4", 6, Mod4Mask},    {"Mod5", 7, Mod5Mask},
};

}  // namespace

// The order matters twice: watchedCodes is matched to it by position, and getMaskByName() searches
// it from the end.
const char *const ModMask::watchedKeys[] = {
    "Num_Lock",  "ISO_Level3_Shift", "Shift_L", "Shift_R", "Control_L",
    "Control_R", "Meta_L",           "Meta_R",  "Alt_L",   "Alt_R",
    "Super_L",   "Super_R",          "Hyper_L", "Hyper_R",
};
const int ModMask::watchedKeyCount = sizeof(watchedKeys) / sizeof(*watchedKeys);

ModifierMapping ModifierMapping::read(Display *display) {
    ModifierMapping mapping;
    for (int i = 0; i < ModMask::watchedKeyCount; ++i)
        mapping.watchedCodes.push_back(
            XKeysymToKeycode(display, XStringToKeysym(ModMask::watchedKeys[i])));
    if (XModifierKeymap *map = XGetModifierMapping(display)) {
        mapping.keysPerModifier = map->max_keypermod;
        // The server's map is eight rows of max_keypermod codes, one row after the other; it is
        // copied because Xlib's own is freed next.
        mapping.modifierCodes.assign(map->modifiermap, map->modifiermap + 8 * map->max_keypermod);
        XFreeModifiermap(map);
    }
    return mapping;
}

ModMask::ModMask(Display *display) : ModMask(ModifierMapping::read(display)) {}

ModMask::ModMask(const ModifierMapping &mapping) : numberOfEntries(watchedKeyCount), entries(nullptr) {
    entries = static_cast<Entry *>(malloc(sizeof(Entry) * numberOfEntries));
    if (!entries)
        throw "out of memory";

    for (int i = 0; i < numberOfEntries; ++i) {
        entries[i].keyName = watchedKeys[i];
        entries[i].keyCode = size_t(i) < mapping.watchedCodes.size() ? mapping.watchedCodes[i] : 0;
        entries[i].modifier = nullptr;
        entries[i].shortName = nullptr;
    }
    const int perModifier = mapping.keysPerModifier;
    // Without a full mapping no entry gets a modifier, so every name but "Lock" resolves to 0.
    if (perModifier <= 0 || mapping.modifierCodes.size() < size_t(8 * perModifier))
        return;

    // From Mod5 down to Shift, so a key on several modifiers keeps the lowest.
    for (int index = 7; index >= 0; --index) {
        for (int position = 0; position < perModifier; ++position) {
            // With 4 codes per modifier, the second code of Mod1 (index 3) is at 3 * 4 + 1 = 13.
            KeyCode code = mapping.modifierCodes[index * perModifier + position];
            for (int i = 0; i < numberOfEntries; ++i) {
                Entry &e = entries[i];
                // Code 0 means an absent key here and an unused slot in the mapping; without this
                // test absent keys would match the empty slots.
                if (!e.keyCode || e.keyCode != code)
                    continue;
                e.modifier = &modifiers[index];
                // A key found on a second modifier already has a name from the first match.
                free(e.shortName);
                e.shortName = strdup(e.keyName);
                if (!e.shortName) {
                    // No destructor runs for a constructor that throws.
                    for (int j = 0; j < numberOfEntries; ++j)
                        free(entries[j].shortName);
                    free(entries);
                    entries = nullptr;
                    throw "out of memory";
                }
                // "Alt_L" and "Alt_R" both become "Alt", so the configuration need not name a
                // side; "Num_Lock" stays whole.
                size_t length = strlen(e.shortName);
                if (length > 2 && (strcasecmp(e.shortName + length - 2, "_L") == 0 ||
                                   strcasecmp(e.shortName + length - 2, "_R") == 0))
                    e.shortName[length - 2] = '\0';
            }
        }
    }
}

ModMask::~ModMask() {
    for (int i = numberOfEntries - 1; i >= 0; --i)
        free(entries[i].shortName);
    free(entries);
}

unsigned int ModMask::getMaskByName(const char *name) const {
    if (!name || !*name)
        return 0;
    // Caps Lock is no watched key, and the core protocol fixes the Lock
    // modifier at its bit whatever key sits on it.
    if (strcmp(name, "Lock") == 0)
        return LockMask;
    // From the end, so the right key of a pair wins over the left one.
    for (int i = numberOfEntries - 1; i >= 0; --i) {
        const Entry &e = entries[i];
        if (!e.modifier)
            continue;
        // A modifier's own name is found only through a watched key that sits on it. With Alt_L on
        // Mod1 and Alt_R on Mod5, "Alt" meets Alt_R first and gives Mod5Mask, while "Mod1" still
        // matches through Alt_L. Case counts.
        if (strcmp(e.modifier->name, name) == 0 || (e.shortName && strcmp(e.shortName, name) == 0))
            return e.modifier->mask;
    }
    return 0;
}

}  // namespace Rondure
