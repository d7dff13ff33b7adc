// libFuzzer target: whole configuration files read from memory, their triggers
// resolved on a usual keyboard, and the menus built from them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Keyboard.h"
#include "PngFixture.h"
#include "config/Settings.h"
#include "menu/MenuItem.h"
#include "menu/MenuStore.h"
#include "wm/ModMask.h"

#include <X11/Xlib.h>

namespace {

// The only directory whose files the target lets icon lookups read: HOME,
// holding two small icons.
std::string fixture;

bool inFixture(const std::string &name) { return name.find('/') == std::string::npos; }

// Lookups read NAME.png in every directory, after the name aliases.
bool staysInFixture(const Rondure::IconRules &rules) {
    for (const std::string &path : rules.getPaths())
        if (path != fixture + "/")
            return false;
    for (const auto &alias : rules.nameAliases)
        if (!inFixture(alias.second))
            return false;
    for (const auto *aliases : {&rules.classAliases, &rules.titleAliases})
        for (const auto &alias : *aliases)
            if (!inFixture(alias.second))
                return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char pattern[] = "/tmp/rondure-config-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    fixture = pattern;
    RondureTest::writePng(fixture + "/a.png", 4, 4, 0xff336699u);
    RondureTest::writePng(fixture + "/b.png", 3, 5, 0x80ffffffu);
    setenv("HOME", fixture.c_str(), 1);
    std::atexit([] {
        for (const char *name : {"/a.png", "/b.png"})
            std::remove((fixture + name).c_str());
        rmdir(fixture.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char *>(data), size));
    Rondure::Settings settings;
    try {
        settings.readFrom(stream);
    } catch (const char *message) {
        // Every refusal says something.
        if (!message || !*message)
            std::abort();
        return 0;
    }

    size_t named = 0, before = 0;
    for (const auto *list : {&settings.keyTriggers, &settings.buttonTriggers})
        for (const Rondure::Trigger &trigger : *list) {
            ++before;
            named += trigger.modifierNamed;
        }
    static const Rondure::ModMask masks(RondureTest::usualKeyboard());
    settings.resolveModifiers(masks);
    // Ignored modifiers may copy a trigger once per combination of the eight
    // modifiers, never more.
    const size_t after = settings.keyTriggers.size() + settings.buttonTriggers.size();
    if (after > before + named * 255)
        std::abort();
    for (const auto *list : {&settings.keyTriggers, &settings.buttonTriggers})
        for (const Rondure::Trigger &trigger : *list)
            if (trigger.modifierMask != AnyModifier && trigger.modifierMask > 0xff)
                std::abort();

    // Messages that repeat words of the file stay one printable line each.
    for (const Rondure::Settings::Problem &problem : settings.problems)
        for (char c : problem.message())
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                std::abort();

    Rondure::MenuStore store(settings);
    size_t entries = 0, items = 0;
    for (const auto &menu : settings.menus)
        entries += menu.second.entries.size();
    for (const auto &menu : store.menus)
        items += menu.second.size();
    if (entries != items || store.menus.size() != settings.menus.size())
        std::abort();
    // Icons only from the fixture: the file may name any directory.
    if (staysInFixture(settings.iconRules)) {
        store.iconMap.setTolerant(true);
        try {
            for (const auto &menu : store.menus)
                for (Rondure::MenuItem *item : menu.second) {
                    if (!inFixture(item->title))
                        continue;
                    store.iconMap.getIconByName(item->title);
                    store.iconMap.getIconByClass(item->title);
                    store.iconMap.getIconByTitle(item->command);
                }
        } catch (const char *message) {
            if (!message || !*message)
                std::abort();
        }
    }
    return 0;
}
