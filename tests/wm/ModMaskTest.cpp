// Modifier words resolved against a private server whose keyboard and
// modifier mapping each test sets itself.
#include <gtest/gtest.h>

#include "wm/ModMask.h"

#include "XServer.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using Rondure::ModMask;

namespace {

using Layout = std::vector<std::vector<const char *>>;  // key names per modifier index

// Shift, Lock, Control, Mod1 ... Mod5, as a desktop keyboard usually has them.
const Layout usual = {
    {"Shift_L", "Shift_R"}, {"Caps_Lock"},  {"Control_L", "Control_R"},
    {"Alt_L", "Alt_R"}, {"Num_Lock"}, {},
    {"Super_L", "Super_R", "Hyper_L"}, {"ISO_Level3_Shift"},
};

class ModMaskTest : public ::testing::Test {
protected:
    // A fresh connection each time, so no client-side keymap cache is stale.
    struct Connection {
        explicit Connection(const std::string &name) : display(XOpenDisplay(name.c_str())) {}
        ~Connection() {
            if (display)
                XCloseDisplay(display);
        }
        Display *display;
    };

    void setModifiers(const Layout &layout) {
        Connection c(server.name());
        ASSERT_NE(c.display, nullptr);
        size_t perModifier = 1;
        for (const auto &keys : layout)
            perModifier = std::max(perModifier, keys.size());
        XModifierKeymap *map = XNewModifiermap(int(perModifier));
        ASSERT_NE(map, nullptr);
        memset(map->modifiermap, 0, 8 * perModifier);
        for (size_t index = 0; index < layout.size(); ++index)
            for (size_t position = 0; position < layout[index].size(); ++position) {
                KeyCode code = XKeysymToKeycode(c.display,
                                                XStringToKeysym(layout[index][position]));
                ASSERT_NE(code, 0) << "no key " << layout[index][position];
                map->modifiermap[index * perModifier + position] = code;
            }
        int result = XSetModifierMapping(c.display, map);
        XFreeModifiermap(map);
        ASSERT_EQ(result, MappingSuccess);
        XSync(c.display, False);
    }

    // Takes the key symbol off every key, as on a keyboard without that key.
    void removeKey(const char *name) {
        Connection c(server.name());
        ASSERT_NE(c.display, nullptr);
        KeySym removed = XStringToKeysym(name);
        int first, last, perCode;
        XDisplayKeycodes(c.display, &first, &last);
        KeySym *syms = XGetKeyboardMapping(c.display, KeyCode(first), last - first + 1, &perCode);
        ASSERT_NE(syms, nullptr);
        for (int i = 0; i < (last - first + 1) * perCode; ++i)
            if (syms[i] == removed)
                syms[i] = NoSymbol;
        XChangeKeyboardMapping(c.display, first, perCode, syms, last - first + 1);
        XFree(syms);
        XSync(c.display, False);
    }

    // The mask of every name, read through one ModMask built now.
    std::map<std::string, unsigned int> masks(const std::vector<std::string> &names) {
        Connection c(server.name());
        std::map<std::string, unsigned int> result;
        if (!c.display) {
            ADD_FAILURE() << "cannot open " << server.name();
            return result;
        }
        ModMask modMask(c.display);
        for (const auto &name : names)
            result[name] = modMask.getMaskByName(name.c_str());
        return result;
    }

    RondureTest::XServer server;
};

using Expected = std::map<std::string, unsigned int>;

std::vector<std::string> namesOf(const Expected &expected) {
    std::vector<std::string> names;
    for (const auto &entry : expected)
        names.push_back(entry.first);
    return names;
}

}  // namespace

TEST_F(ModMaskTest, UsualKeyboard) {
    setModifiers(usual);
    const Expected expected = {
        {"Shift", ShiftMask},   {"Control", ControlMask}, {"Alt", Mod1Mask},
        {"Meta", Mod1Mask},     {"Mod1", Mod1Mask},       {"Num_Lock", Mod2Mask},
        {"Mod2", Mod2Mask},     {"Super", Mod4Mask},      {"Hyper", Mod4Mask},
        {"Mod4", Mod4Mask},     {"ISO_Level3_Shift", Mod5Mask}, {"Mod5", Mod5Mask},
        // Lock is the protocol's own bit. Meta_L shares its key with Alt_L.
        // Otherwise only watched keys name a modifier, and only by their
        // short names.
        {"Lock", LockMask},     {"Caps_Lock", 0},         {"Mod3", 0},
        {"Alt_L", 0},           {"Control_R", 0},         {"alt", 0},
        {"CONTROL", 0},         {"ISO_Level3", 0},        {"", 0},
    };
    EXPECT_EQ(masks(namesOf(expected)), expected);

    Connection c(server.name());
    ModMask modMask(c.display);
    EXPECT_EQ(modMask.getMaskByName(nullptr), 0u);
}

TEST_F(ModMaskTest, AWatchedKeyOnLock) {
    setModifiers({{"Shift_L"}, {"Num_Lock", "Caps_Lock"}, {"Control_L"}});
    EXPECT_EQ(masks({"Lock", "Num_Lock", "Mod2", "Alt", "Mod1"}),
              (Expected{{"Lock", LockMask}, {"Num_Lock", LockMask}, {"Mod2", 0},
                        {"Alt", 0}, {"Mod1", 0}}));
}

TEST_F(ModMaskTest, KeyboardWithoutHyperKeys) {
    removeKey("Hyper_L");
    removeKey("Hyper_R");
    Layout layout = usual;
    layout[6] = {"Super_L", "Super_R"};
    setModifiers(layout);
    // Absent keys have key code 0, which must not match the empty slots.
    EXPECT_EQ(masks({"Hyper", "Mod4", "Mod3"}),
              (Expected{{"Hyper", 0}, {"Mod4", Mod4Mask}, {"Mod3", 0}}));
}

TEST_F(ModMaskTest, RightKeyOfAPairWins) {
    Layout layout = usual;
    layout[3] = {"Alt_L"};
    layout[7] = {"Alt_R"};
    setModifiers(layout);
    EXPECT_EQ(masks({"Alt", "Meta", "Mod1", "Mod5", "ISO_Level3_Shift"}),
              (Expected{{"Alt", Mod5Mask}, {"Meta", Mod5Mask}, {"Mod1", Mod1Mask},
                        {"Mod5", Mod5Mask}, {"ISO_Level3_Shift", 0}}));
}

TEST_F(ModMaskTest, EmptyMappingNamesNothing) {
    setModifiers({});
    const Expected expected = {{"Shift", 0}, {"Control", 0},  {"Mod1", 0},
                               {"Alt", 0},   {"Num_Lock", 0}, {"Mod5", 0},
                               {"Lock", LockMask}};
    EXPECT_EQ(masks(namesOf(expected)), expected);
}
