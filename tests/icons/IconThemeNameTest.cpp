// The desktop's icon theme: XSETTINGS properties as bytes (well formed in
// both byte orders, and broken in every way a length can lie), settings.ini,
// and the order of the sources against a settings manager made here.
#include <gtest/gtest.h>

#include "icons/IconThemeName.h"

#include "ScopedEnvironment.h"
#include "TempDir.h"
#include "XServer.h"

#include <X11/Xatom.h>

#include <cstdint>
#include <filesystem>
#include <vector>

using namespace Rondure;
using RondureTest::ScopedEnvironment;
using RondureTest::TempDir;

namespace {

// Encodes desktop settings by hand and checks which icon theme name the lookup functions get out
// of them. Property turns a list of Setting into bytes. The parser tests pass those bytes straight
// to xsettingsString, while the DesktopTheme tests publish them through a SettingsManager and ask
// desktopIconTheme over a separate connection. A manager must be alive during the lookup it is
// meant to influence, and the settings file has to be written before the lookup that should read
// it. The enumerators are the type bytes as they stand in the property.
enum : uint8_t { integer = 0, text = 1, colour = 2 };

// The value is encoded for text settings only; integer and colour settings get fixed numbers from
// build().
struct Setting {
    uint8_t type;
    std::string name;
    std::string value;  // for strings
};

// An _XSETTINGS_SETTINGS property in either byte order.
class Property {
public:
    explicit Property(bool bigEndian) : big(bigEndian) {}

    // Writes a 12-byte header and then the settings, with the count taken as given and not
    // compared with the list. Clearing first lets one Property build repeatedly, and the result is
    // a copy that later builds leave alone.
    std::vector<unsigned char> build(const std::vector<Setting> &settings, uint32_t count) {
        bytes.clear();
        put8(big ? 1 : 0);
        put8(0), put8(0), put8(0);
        put32(7);  // serial
        put32(count);
        for (const Setting &s : settings) {
            put8(s.type);
            put8(0);
            // The length is that of the bare name, without the padding append() adds: "Xft/DPI" is
            // written as 7 but takes 8 bytes.
            put16(uint16_t(s.name.size()));
            append(s.name);
            put32(3);  // last change
            if (s.type == integer) {
                // A negative number wraps to its two's complement, here 0xffffffa0, so a reader
                // must step over it as four plain bytes.
                put32(uint32_t(-96));
            } else if (s.type == text) {
                put32(uint32_t(s.value.size()));
                append(s.value);
            } else {
                put16(1), put16(2), put16(3), put16(4);
            }
        }
        return bytes;
    }
    std::vector<unsigned char> build(const std::vector<Setting> &settings) {
        return build(settings, uint32_t(settings.size()));
    }

private:
    void put8(uint8_t v) { bytes.push_back(v); }
    // The shift picks the byte to send next: 7 goes out as 07 00 in little-endian order and as 00
    // 07 in big-endian order.
    void put16(uint16_t v) {
        for (int i = 0; i < 2; ++i)
            bytes.push_back(uint8_t(v >> (8 * (big ? 1 - i : i))));
    }
    void put32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * (big ? 3 - i : i))));
    }
    // Pads by the size of the whole buffer, not of the string. That is right only because every
    // string starts at a multiple of 4, so the fields before it must keep adding up to whole
    // words.
    void append(const std::string &s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        while (bytes.size() % 4)
            bytes.push_back(0);
    }

    bool big;
    std::vector<unsigned char> bytes;
};

// The wanted name comes fourth, so a parser must step over an integer, a string and a colour
// correctly to reach it. One more setting follows, which leaves room for damage behind the wanted
// one. The whole list encodes to 156 bytes.
const std::vector<Setting> desktop = {
    {integer, "Xft/DPI", ""},
    {text, "Net/ThemeName", "Abcd"},  // a length that needs no padding
    {colour, "Gtk/Colour", ""},
    {text, "Net/IconThemeName", "Papirus"},
    {text, "Gtk/Empty", ""},
};

// A missing setting and a broken property both give nullopt here, so a refusal means something
// only for bytes derived from a property that does yield "Papirus".
std::optional<std::string> iconTheme(const std::vector<unsigned char> &bytes) {
    return xsettingsString(bytes.data(), bytes.size(), "Net/IconThemeName");
}

// Writes a little-endian CARD32 at `offset`.
void poke32(std::vector<unsigned char> &bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

}  // namespace

TEST(XSettingsBytes, BothByteOrdersAndEverySettingType) {
    for (bool big : {false, true}) {
        Property property(big);
        EXPECT_EQ(iconTheme(property.build(desktop)), "Papirus") << big;
        auto bytes = property.build(desktop);
        EXPECT_EQ(xsettingsString(bytes.data(), bytes.size(), "Net/ThemeName"), "Abcd");
        // An empty string that is present differs from a setting that is absent, and an integer
        // asked for as a string counts as absent.
        EXPECT_EQ(xsettingsString(bytes.data(), bytes.size(), "Gtk/Empty"), "");
        EXPECT_EQ(xsettingsString(bytes.data(), bytes.size(), "Xft/DPI"), std::nullopt);
        EXPECT_EQ(iconTheme(property.build({desktop[0], desktop[1]})), std::nullopt);
        EXPECT_EQ(iconTheme(property.build({})), std::nullopt);
    }
}

TEST(XSettingsBytes, EveryLieAboutALengthIsRefused) {
    Property property(false);
    const std::vector<unsigned char> good = property.build(desktop);
    // Cut anywhere, even after the wanted setting: the property is broken.
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_EQ(iconTheme(std::vector<unsigned char>(good.begin(), good.begin() + long(size))),
                  std::nullopt)
            << "cut at " << size;
    EXPECT_EQ(xsettingsString(nullptr, 0, "Net/IconThemeName"), std::nullopt);
    // Offsets in the little-endian `good`: 12 is the first setting, whose
    // name ("Xft/DPI", 7 bytes) is padded to 8.
    const struct {
        const char *what;
        size_t offset;
        uint32_t value;
        int width;
    } lies[] = {
        {"unknown byte order", 0, 2, 1},
        {"one setting more than there is", 8, 6, 4},
        {"a huge count", 8, 0xffffffffu, 4},
        {"unknown type", 12, 3, 1},
        {"name length past the end", 14, 0xffff, 2},
        {"a name length that shifts the rest", 14, 9, 2},
        {"string length past the end", 12 + 4 + 8 + 4 + 4 + 4 + 16 + 4, 0xfffffff0u, 4},
    };
    // Each lie is applied to a fresh copy, so only one field is wrong at a time. With the name
    // length 9, the name is padded to 12 bytes instead of 8, the next setting seems to start at 36
    // instead of 32, and the "N" of "Net/ThemeName" is read as its type.
    for (const auto &lie : lies) {
        std::vector<unsigned char> bytes = good;
        if (lie.width == 4)
            poke32(bytes, lie.offset, lie.value);
        else if (lie.width == 2)
            bytes[lie.offset] = uint8_t(lie.value), bytes[lie.offset + 1] = uint8_t(lie.value >> 8);
        else
            bytes[lie.offset] = uint8_t(lie.value);
        EXPECT_EQ(iconTheme(bytes), std::nullopt) << lie.what;
    }
}

// Only the exact key inside [Settings] counts, and the last of several wins. Blanks, carriage
// returns and quotes around the value are dropped. An empty value or one that would lead out of a
// theme directory gives nullopt, so the caller can go on to its next source.
TEST(GtkSettings, TheIconThemeLine) {
    const struct {
        const char *content;
        std::optional<std::string> expected;
    } cases[] = {
        {"[Settings]\ngtk-icon-theme-name=Papirus\n", "Papirus"},
        {"[Settings]\r\ngtk-theme-name=Adwaita\r\n gtk-icon-theme-name = \"Adwaita\" \r\n", "Adwaita"},
        {"[Settings]\ngtk-icon-theme-name=A\ngtk-icon-theme-name=B\n", "B"},
        {"[Other]\ngtk-icon-theme-name=X\n", std::nullopt},
        {"gtk-icon-theme-name=X\n[Settings]\n", std::nullopt},
        {"[Settings]\n# gtk-icon-theme-name=A\ngtk-icon-theme-name-x=B\n", std::nullopt},
        {"[Settings]\ngtk-icon-theme-name=\n", std::nullopt},
        {"[Settings]\ngtk-icon-theme-name=../../etc\n", std::nullopt},
        {"[Settings]\ngtk-icon-theme-name=..\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseGtkSettingsIconTheme(c.content), c.expected) << c.content;
}

namespace {

// A settings manager: a window of its own connection that owns the
// selection and carries the property.
class SettingsManager {
public:
    // Passing None as the type stands for the usual one, the _XSETTINGS_SETTINGS atom itself;
    // another atom makes a property with good bytes but the wrong type. Format 8 keeps the X
    // server from swapping bytes, so the order Property chose arrives unchanged.
    SettingsManager(const std::string &display, const std::vector<unsigned char> &bytes,
                    Atom type = None, bool withProperty = true)
        : connection(XOpenDisplay(display.c_str())) {
        window = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0);
        Atom settings = XInternAtom(connection, "_XSETTINGS_SETTINGS", False);
        if (withProperty)
            XChangeProperty(connection, window, settings, type == None ? settings : type, 8,
                            PropModeReplace, bytes.data(), int(bytes.size()));
        XSetSelectionOwner(connection, XInternAtom(connection, "_XSETTINGS_S0", False), window,
                           CurrentTime);
        // The lookup uses another connection, so the server must have handled the property and the
        // selection before the constructor returns.
        XSync(connection, False);
    }
    // Closing the connection destroys the window and with it the selection ownership, so a lookup
    // after the scope ends finds no manager.
    ~SettingsManager() { XCloseDisplay(connection); }

private:
    Display *connection;
    Window window;
};

class DesktopTheme : public ::testing::Test {
protected:
    // Keeps the settings file of whoever runs the tests out of the results.
    DesktopTheme() {
        environment.set("XDG_CONFIG_HOME", dir.path());
    }
    void writeSettings(const std::string &theme) {
        std::filesystem::create_directories(dir.file("gtk-3.0"));
        dir.write("gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=" + theme + "\n");
    }

    TempDir dir;
    ScopedEnvironment environment;
    RondureTest::XServer server;
    // Icon base directories: none, unless a test installs a theme.
    std::vector<std::string> bases;
};

}  // namespace

// Sources are added from the weakest to the strongest while the weaker ones stay in place, so each
// new answer shows precedence. "FromFile" and "Papirus" are installed in no base directory and are
// still returned: only the Adwaita fallback depends on an index.theme.
TEST_F(DesktopTheme, SettingsManagerThenSettingsFileThenAdwaitaThenHicolor) {
    Display *d = server.display();
    EXPECT_EQ(desktopIconTheme(d, bases), "hicolor");
    EXPECT_EQ(desktopIconTheme(nullptr, bases), "hicolor");
    // A directory without an index is no theme; a second base holds one.
    std::filesystem::create_directories(dir.file("empty/Adwaita"));
    std::filesystem::create_directories(dir.file("share/Adwaita"));
    bases = {dir.file("empty"), dir.file("share")};
    EXPECT_EQ(desktopIconTheme(d, bases), "hicolor");
    dir.write("share/Adwaita/index.theme", "[Icon Theme]\nName=Adwaita\n");
    EXPECT_EQ(desktopIconTheme(d, bases), "Adwaita");
    EXPECT_EQ(desktopIconTheme(nullptr, bases), "Adwaita");
    writeSettings("FromFile");
    EXPECT_EQ(desktopIconTheme(d, bases), "FromFile");
    EXPECT_EQ(desktopIconTheme(nullptr, bases), "FromFile");
    for (bool big : {false, true}) {
        SettingsManager manager(server.name(), Property(big).build(desktop));
        EXPECT_EQ(desktopIconTheme(d, bases), "Papirus") << big;
        // Without a display the manager cannot be asked, so the file answers although a manager is
        // running.
        EXPECT_EQ(desktopIconTheme(nullptr, bases), "FromFile");
    }
}

TEST_F(DesktopTheme, ABrokenManagerFallsThrough) {
    Display *d = server.display();
    writeSettings("FromFile");
    Property property(false);
    std::vector<unsigned char> good = property.build(desktop);
    // One byte short, 155 of 156: the icon theme setting is still whole, but the damage behind it
    // discredits the entire property.
    std::vector<unsigned char> cut(good.begin(), good.end() - 1);
    std::vector<unsigned char> escaping =
        property.build({{text, "Net/IconThemeName", "../../../tmp/x"}});
    {
        SettingsManager manager(server.name(), cut);
        EXPECT_EQ(desktopIconTheme(d, bases), "FromFile");
    }
    {
        SettingsManager manager(server.name(), escaping);
        EXPECT_EQ(desktopIconTheme(d, bases), "FromFile");
    }
    {
        SettingsManager manager(server.name(), good, XA_STRING);
        EXPECT_EQ(desktopIconTheme(d, bases), "FromFile");
    }
    {
        // The selection has an owner here, but its window carries no property.
        SettingsManager manager(server.name(), good, None, false);
        EXPECT_EQ(desktopIconTheme(d, bases), "FromFile");
    }
    // Bigger than any real settings property: refused, not read in part.
    std::vector<Setting> many(desktop);
    // Each entry takes 44 bytes (4 + 12 for the padded name + 4 + 4 + 20), so the property grows
    // to 132156 bytes. The icon theme lies within the first 132, and a partial read would
    // therefore answer "Papirus".
    for (int i = 0; i < 3000; ++i)
        many.push_back({text, "Padding/" + std::to_string(i), std::string(20, 'p')});
    {
        SettingsManager manager(server.name(), property.build(many));
        EXPECT_EQ(desktopIconTheme(d, bases), "FromFile");
    }
    // With the file gone and no base directories, a broken manager leaves only the last fallback.
    std::filesystem::remove(dir.file("gtk-3.0/settings.ini"));
    SettingsManager manager(server.name(), cut);
    EXPECT_EQ(desktopIconTheme(d, bases), "hicolor");
}

TEST(GtkSettingsFile, UnderTheConfigurationHome) {
    TempDir dir;
    ScopedEnvironment environment;
    environment.set("HOME", dir.path());
    // Unset first, since a value inherited from the surroundings would take the place of
    // HOME/.config.
    environment.unset("XDG_CONFIG_HOME");
    EXPECT_EQ(gtkSettingsIconTheme(), std::nullopt);
    std::filesystem::create_directories(dir.file(".config/gtk-3.0"));
    dir.write(".config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=Home\n");
    EXPECT_EQ(gtkSettingsIconTheme(), "Home");
    // A relative path counts as unset, so the lookup returns to HOME/.config.
    environment.set("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(gtkSettingsIconTheme(), "Home");
}
