// The daemon's whole configuration and the reader of its file.
#pragma once

#include "config/Action.h"
#include "config/Trigger.h"
#include "icons/ActiveIndicator.h"
#include "icons/IconMap.h"
#include "menu/MenuItems.h"
#include "text/Text.h"

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace Rondure {

class Settings {
public:
    using Arguments = std::vector<std::string>;

    // One line of the configuration file and the rules that cut it up.
    class Statement : public std::string {
    public:
        Statement() = default;
        Statement(const std::string &text) : std::string(text) {}
        virtual ~Statement();

        // Drops the first `c` and everything after it.
        void cutAt(char c);
        // The first separator at or after `start` that is neither escaped nor
        // inside double quotes; npos when the line ends first.
        size_type findSeparator(const char *separators, size_type start) const;
        // Strips every leading and trailing character found in `characters`.
        static std::string trim(const std::string &text, const char *characters);
        // Every single separator ends an argument, so runs of blanks give
        // empty arguments; quotes and blanks are trimmed from each end.
        Arguments split(const char *separators) const;
    };

    enum class CentreAction { Ignore = 0, NearestIcon = 1, Disappear = 2 };
    // "None" would clash with the X macro.
    enum class PreloadMode { Off, All, Menus };
    // What one load shares between its directive handlers (config/Directives.h).
    struct LoadState;

    Settings();
    virtual ~Settings();
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // configurationFile = homeDirectory() + "/." + programName + "rc".
    virtual void useDefaultFile(const std::string &programName);
    // Resets the settings and reads configurationFile; modifier names are
    // resolved against the display's keyboard. Throws a message string on
    // the first bad line, leaving what the lines before it set.
    virtual void load(Display *display);
    // Reads the block of menu `name` whose first line is `line`, sub blocks
    // included, and returns the number of its "end" line.
    virtual int readMenu(std::istream &input, int line, const std::string &name);
    virtual void clearMenus();
    // The action whose keyword is exactly `name`, else NoAction.
    virtual Action actionFromName(const std::string &name) const;
    // Throws message + " in line " + line as a malloc'ed char*.
    [[noreturn]] virtual void throwError(const char *message, int line) const;
    // Scales `image` in advance to (fromWidth, fromHeight), then each step
    // larger while both fit under (toWidth, toHeight).
    virtual void preloadIconSizes(ArgbSurfaceSizeMap &image, int fromWidth, int fromHeight,
                                  int toWidth, int toHeight, int stepWidth, int stepHeight);

    std::string configurationFile;
    int width = 256;
    int height = 256;
    std::vector<Trigger> keyTriggers;
    std::vector<Trigger> buttonTriggers;
    std::vector<ButtonAction> buttonActions;
    std::vector<KeyAction> keyActions;
    IconMap iconMap;
    // By full name ("" is the default menu, "parent/sub" a sub menu); the
    // items are owned here and deleted by clearMenus.
    std::map<std::string, MenuItems> menus;
    // Class-hint resource names of windows never shown; kept across loads.
    std::map<std::string, bool> ignoreWindows;
    ActiveIndicator activeIndicator;
    int focusedAlpha = 255;
    int unfocusedAlpha = 255;
    double startRadius = 0.9;
    bool fitts = false;
    double zoom = 1.0;
    CentreAction centreAction = CentreAction::Disappear;
    double spinStep = 0.5;
    bool showTitle = false;
    Text::Font font = defaultFont();
    int cartoucheRadius = 4;
    int cartoucheAlpha = 196;
    uint32_t cartoucheColor = 0xff000000;  // ARGB
    int minimumNumber = 0;
    bool compositing = false;

private:
    // Sans, 10 points, opaque white.
    static Text::Font defaultFont();
    void resetForLoad();
    void setScalarDefaults();
};

}  // namespace Rondure
