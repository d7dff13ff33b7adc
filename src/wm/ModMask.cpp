// Modifier masks from the server's modifier mapping.
#include "wm/ModMask.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Rondure {

namespace {

const ModMask::Modifier modifiers[] = {
    {"Shift", 0, ShiftMask},  {"Lock", 1, LockMask}, {"Control", 2, ControlMask},
    {"Mod1", 3, Mod1Mask},    {"Mod2", 4, Mod2Mask}, {"Mod3", 5, Mod3Mask},
    {"Mod4", 6, Mod4Mask},    {"Mod5", 7, Mod5Mask},
};

const char *const watchedKeys[] = {
    "Num_Lock",  "ISO_Level3_Shift", "Shift_L", "Shift_R", "Control_L",
    "Control_R", "Meta_L",           "Meta_R",  "Alt_L",   "Alt_R",
    "Super_L",   "Super_R",          "Hyper_L", "Hyper_R",
};

constexpr int watchedCount = sizeof(watchedKeys) / sizeof(*watchedKeys);

}  // namespace

ModMask::ModMask(Display *display) : numberOfEntries(watchedCount), entries(nullptr) {
    entries = static_cast<Entry *>(malloc(sizeof(Entry) * numberOfEntries));
    if (!entries)
        throw "out of memory";

    XModifierKeymap *map = XGetModifierMapping(display);
    for (int i = 0; i < numberOfEntries; ++i) {
        entries[i].keyName = watchedKeys[i];
        entries[i].keyCode = XKeysymToKeycode(display, XStringToKeysym(watchedKeys[i]));
        entries[i].modifier = nullptr;
        entries[i].shortName = nullptr;
    }
    if (!map)
        return;

    // From Mod5 down to Shift, so a key on several modifiers keeps the lowest.
    for (int index = 7; index >= 0; --index) {
        for (int position = 0; position < map->max_keypermod; ++position) {
            KeyCode code = map->modifiermap[index * map->max_keypermod + position];
            for (int i = 0; i < numberOfEntries; ++i) {
                Entry &e = entries[i];
                if (!e.keyCode || e.keyCode != code)
                    continue;
                e.modifier = &modifiers[index];
                free(e.shortName);
                e.shortName = strdup(e.keyName);
                if (!e.shortName) {
                    XFreeModifiermap(map);
                    // No destructor runs for a constructor that throws.
                    for (int j = 0; j < numberOfEntries; ++j)
                        free(entries[j].shortName);
                    free(entries);
                    entries = nullptr;
                    throw "out of memory";
                }
                size_t length = strlen(e.shortName);
                if (length > 2 && (strcasecmp(e.shortName + length - 2, "_L") == 0 ||
                                   strcasecmp(e.shortName + length - 2, "_R") == 0))
                    e.shortName[length - 2] = '\0';
            }
        }
    }
    XFreeModifiermap(map);
}

ModMask::~ModMask() {
    for (int i = numberOfEntries - 1; i >= 0; --i)
        free(entries[i].shortName);
    free(entries);
}

unsigned int ModMask::getMaskByName(const char *name) const {
    if (!name || !*name)
        return 0;
    // From the end, so the right key of a pair wins over the left one.
    for (int i = numberOfEntries - 1; i >= 0; --i) {
        const Entry &e = entries[i];
        if (!e.modifier)
            continue;
        if (strcmp(e.modifier->name, name) == 0 || (e.shortName && strcmp(e.shortName, name) == 0))
            return e.modifier->mask;
    }
    return 0;
}

}  // namespace Rondure
