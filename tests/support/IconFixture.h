// Icon themes, desktop entries, SVG and XPM files, window icons and a
// settings manager, made by icon tests for themselves.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace RondureTest {

// Makes the directories of `directory`, parents included.
void makeDirectories(const std::string &directory);
// The same for the directory a file goes into, then writes the file.
void writeFileMakingDirectories(const std::string &path, const std::string &content);

// Dates `directory` and everything in it an hour back, like an installation
// long ago, so that their stamps are old enough to be trusted.
void dateBack(const std::string &directory);

// A square SVG picture in one opaque colour 0xRRGGBB.
void writeSvg(const std::string &path, uint32_t rgb);
// A size x size XPM picture in one opaque colour 0xRRGGBB.
void writeXpm(const std::string &path, int size, uint32_t rgb);
// A solid PNG, making the directories.
void writePngMakingDirectories(const std::string &path, int size, uint32_t argb);

// One icon directory of a theme as its index.theme describes it.
struct ThemeDirectory {
    std::string path;          // "48/apps"
    int size = 48;
    std::string type = "Fixed";  // Fixed, Scalable, Threshold
    int minSize = 0, maxSize = 0, threshold = 0;  // 0: not written
    int scale = 1;  // written when not 1
};
// DIRECTORY/index.theme of the theme, its directories and parents.
void writeIndexTheme(const std::string &themeDirectory, const std::string &inherits,
                     const std::vector<ThemeDirectory> &directories);

// A desktop entry of Type=Application with these keys besides.
void writeDesktopEntry(const std::string &path, const std::map<std::string, std::string> &keys);

// _NET_WM_ICON items of one image in one colour 0xAARRGGBB; several
// such runs one after another make a property with several sizes.
std::vector<unsigned long> windowIconImage(unsigned long width, unsigned long height, uint32_t argb);

// An XSETTINGS manager on its own connection: it owns _XSETTINGS_S0,
// announces itself with a MANAGER message on the root, and publishes Net/IconThemeName (unless empty) and, when given, the integer
// Xft/DPI until it is destroyed.
class SettingsManager {
public:
    SettingsManager(const std::string &display, const std::string &iconTheme,
                    std::optional<int> xftDpi = std::nullopt);
    ~SettingsManager();
    SettingsManager(const SettingsManager &) = delete;
    SettingsManager &operator=(const SettingsManager &) = delete;

    // Publishes new values, as a settings daemon does when they change.
    void publish(const std::string &iconTheme, std::optional<int> xftDpi);

private:
    Display *connection = nullptr;
    Window window = 0;
    uint32_t serial = 0;
};

}  // namespace RondureTest
