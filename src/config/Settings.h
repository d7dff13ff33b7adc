// The daemon's whole configuration as its file says it, and the reader of that file.
#pragma once

#include "config/Action.h"
#include "config/MenuDefinition.h"
#include "config/MenuOptions.h"
#include "config/Trigger.h"
#include "icons/ActiveIndicator.h"
#include "config/IconRules.h"
#include "text/Text.h"

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace Rondure {

class ModMask;

// Plain data: reading a file touches no X server. The icons made by the
// rules and the items that every opening builds belong to the menus
// (menu/MenuStore.h).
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
    // Where the factor every length is multiplied by comes from: the
    // desktop's settings, the pointer's monitor, or the file.
    enum class ScaleMode { Auto, PerMonitor, Fixed };
    // "None" would clash with the X macro.
    enum class PreloadMode { Off, All, Menus };
    using WindowOrder = Rondure::WindowOrder;
    // What one load shares between its directive handlers (config/Directives.h).
    struct LoadState;
    // A fault that reading lets pass, the rest of the file working: a
    // trigger that can never fire, a line the reader drops. rondure -c fails
    // on it, the daemon warns of it once per reading and goes on.
    struct Problem {
        int line = 0;
        std::string text;  // without the line
        // Only told, also by -c: the daemon copes (compositing without a
        // compositing manager draws in background mode).
        bool warningOnly = false;
        // text + " in line " + line.
        std::string message() const;
    };

    Settings();
    virtual ~Settings();
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // configurationFile = homeDirectory() + "/." + programName + "rc"; when
    // that does not exist, the first existing programName + "/" +
    // programName + "rc" in $XDG_CONFIG_DIRS (default /etc/xdg), if any.
    virtual void useDefaultFile(const std::string &programName);
    // read, then resolveModifiers against the display's keyboard, then what
    // else needs the server: compositing 1 without a compositing manager
    // is a warning, and turned off so that the window paints over the
    // screen instead of showing an opaque square.
    virtual void load(Display *display);
    // Resets the settings and reads configurationFile. Throws a message
    // string on the first bad line, leaving what the lines before it set.
    virtual void read();
    // The same from an open stream, for readers without a file (the fuzzer).
    void readFrom(std::istream &input);
    // Gives the triggers the masks of their modifier words on this keyboard
    // (words joined by "+" add up; an unknown word is a problem and leaves
    // the trigger a mask of 0, which never fires), then copies every trigger
    // with a named modifier once per ignored modifier, so that e.g. Num Lock
    // does not stop it from firing (words that name no modifier, and
    // modifiers named again, add no copies). Once, right after read.
    virtual void resolveModifiers(const ModMask &masks);
    // Blocks open at once, the outermost counted; one more throws "menus
    // nested too deeply" with the line of the "menu" line that opens it.
    static constexpr int maximumMenuDepth = 64;

    // Reads the block of menu `name` whose first line is `line`, sub blocks
    // included, and returns the number of its "end" line.
    virtual int readMenu(std::istream &input, int line, const std::string &name);
    virtual void clearMenus();
    // True when some binding starts typing to narrow the ring.
    bool bindsFilter() const;
    // The outline's colour: its own, else the title's.
    uint32_t outlineArgb() const;
    // The action whose keyword is exactly `name`, else NoAction.
    virtual Action actionFromName(const std::string &name) const;
    // Throws message + " in line " + line.
    [[noreturn]] virtual void throwError(const char *message, int line) const;
    // Adds a problem of this reading (see Problem).
    void noteProblem(int line, const std::string &text, bool warningOnly = false);
    // The options of menu `name` (see MenuOptions); the main file's for a
    // menu the file does not define.
    const MenuOptions &optionsOf(const std::string &name) const;
    // What the triggers' conditions read when a trigger comes.
    ConditionNeeds conditionNeeds() const;
    // Some menu shows the windows of the pointer's monitor only.
    bool scopesByMonitor() const;

    std::string configurationFile;
    int width = 256;
    int height = 256;
    std::vector<Trigger> keyTriggers;
    std::vector<Trigger> buttonTriggers;
    std::vector<ButtonAction> buttonActions;
    std::vector<KeyAction> keyActions;
    IconRules iconRules;
    // By full name ("" is the default menu, "parent/sub" a sub menu).
    std::map<std::string, MenuDefinition> menus;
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
    // Windows that ask to stay out of taskbars and pagers join no "*" or
    // "**" menu.
    bool skipTaskbar = false;
    // Which icons are scaled in advance once the file is read.
    PreloadMode preloadMode = PreloadMode::Off;
    // The words of the "ignore-mask" lines, in order, and their lines.
    std::vector<std::string> ignoredModifiers;
    std::vector<int> ignoredModifierLines;
    // The main file's, for every menu; blocks may set their own.
    MenuOptions menuOptions;
    // In line order (in the order found within a line), from reading and
    // from the checks against the server; emptied by every load.
    std::vector<Problem> problems;
    // The line of the last main-file line of each keyword, for checks made
    // after reading that name it.
    std::map<std::string, int> directiveLines;
    // Performed on the first to tenth item from the top by the digit keys
    // 1 to 9 and 0; NoAction leaves the digits alone.
    Action keyNumbers = NoAction;
    // Each item's digit is drawn on its icon.
    bool hints = false;
    // While a window item is selected, a frame around its window, in its
    // own colour or the title's, edged with the plate's.
    bool outline = false;
    std::optional<Text::Color> outlineColor;
    // Lengths in pixels that no directive sets: the edge of a digit's
    // badge and the thickness of the outline.
    int hintSize = 16;
    int outlineWidth = 4;
    // The lengths above are as written; each opening draws them multiplied
    // by the factor of its monitor (config/Look.h).
    ScaleMode scaleMode = ScaleMode::Auto;
    double scaleFactor = 1.0;  // for Fixed, a step of a quarter from 0.5 to 4

private:
    // The one reading loop, for the file (`block` null) and for menu blocks;
    // returns the number of the last line read (a block's "end" line).
    int readLines(LoadState &state, const std::string *block);
    // A line inside a menu block; true for its "end" line.
    bool readMenuLine(const Arguments &arguments, const std::string &block, LoadState &state);
    // Once the whole file is read: the blocks' options completed from around
    // them, and the triggers checked against the menus.
    void finishReading();
    // Sans, 10 points, opaque white.
    static Text::Font defaultFont();
    void resetForLoad();
    void setScalarDefaults();

    // Blocks being read: each is one call deeper on the stack.
    int menuDepth = 0;
};

}  // namespace Rondure
