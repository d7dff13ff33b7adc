// The keyword table of the configuration file and the handlers behind it.
#pragma once

#include "config/Settings.h"

#include <istream>
#include <string>
#include <vector>

namespace Rondure {

struct Settings::LoadState {
    explicit LoadState(std::istream &in) : input(in) {}

    std::istream &input;
    // The line being handled; a handler that reads further lines leaves it
    // at the last line it consumed.
    int line = 1;
};

// `arguments` holds the whole line, keyword first.
using Directive = void (*)(Settings &settings, const Settings::Arguments &arguments,
                           Settings::LoadState &state);

// The handler of `keyword` (exact, case-sensitive), or null.
Directive findDirective(const std::string &keyword);

// A directive that both the main file and menu blocks take: it sets
// `options`, the main file's (every menu) or a block's (that menu and the
// sub menus in its block).
using MenuOptionDirective = void (*)(MenuOptions &options, Settings &settings,
                                     const Settings::Arguments &arguments,
                                     Settings::LoadState &state);
// The handler of `keyword` among those, or null.
MenuOptionDirective findMenuOptionDirective(const std::string &keyword);

// The number of arguments after the keyword.
inline size_t count(const Settings::Arguments &arguments) { return arguments.size() - 1; }

// Stops the load with `message` and the line number unless `ok`.
void need(bool ok, const char *message, Settings &settings, const Settings::LoadState &state);

// A word of the file as a problem's message repeats it (printableWord), and
// "" for an empty one, which a stray blank makes.
std::string wordInMessage(const std::string &word);

// Plain decimal digits only, at most nine and up to `largest`: strtol
// would read "3x" as 3 and "x" as 0.
bool decimal(const std::string &text, long largest, long &value);

// Decimal integer by the strtol rule, saturated to the int range; text that
// is no number reads as 0.
int readInteger(const std::string &text);

// Triggers and in-menu bindings (InputDirectives.cpp).
void triggerDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void ignoreMaskDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void buttonDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void keyDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void keyNumbersDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
// Window order, release to act and hold-to-open triggers (ExpertDirectives.cpp).
void orderDirective(MenuOptions &, Settings &, const Settings::Arguments &, Settings::LoadState &);
void releaseActivatesDirective(MenuOptions &, Settings &, const Settings::Arguments &,
                               Settings::LoadState &);
// Which windows a menu shows, and folding many windows of one application.
void windowsDirective(MenuOptions &, Settings &, const Settings::Arguments &, Settings::LoadState &);
void groupDirective(MenuOptions &, Settings &, const Settings::Arguments &, Settings::LoadState &);
// Strokes through the ring: their thresholds, and turning them off
// (MarkingDirectives.cpp).
void markingDirective(MenuOptions &, Settings &, const Settings::Arguments &,
                      Settings::LoadState &);
void markingFixedDirective(MenuOptions &, Settings &, const Settings::Arguments &,
                           Settings::LoadState &);
void markingDelayDirective(MenuOptions &, Settings &, const Settings::Arguments &,
                           Settings::LoadState &);
// Reads a "trigger" line of type button-hold; false, touching nothing, for
// any other trigger line.
bool holdTriggerDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
// Window size, the ring's look and motion, title, hints, outline, scale and
// compositing (DisplayDirectives.cpp).
void sizeDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void widthDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void heightDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void focusedDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void unfocusedDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void startRadiusDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void centreDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void fittsDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void zoomDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void spinStepDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void titleDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void fontDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void cartoucheDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void hintsDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void outlineDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void scaleDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void compositingDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void skipTaskbarDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);

// Copies every trigger with a named modifier once per ignored mask, so that
// e.g. Num Lock does not stop it from firing, and gives each trigger without
// a modifier the combinations of those masks; a mask of 0 and repeated masks
// add nothing. `ignoredMasks` holds the masks of settings.ignoredModifiers,
// in its order.
void multiplyTriggers(Settings &settings, const std::vector<unsigned int> &ignoredMasks);

// Icon directories, the icon theme, aliases, stand-by images, the indicator
// and the preload mode (IconDirectives.cpp).
void pathDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void iconThemeDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void ignoreWindowDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void aliasDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void preloadDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void activeIndicatorDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void missingIconDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void fillerIconDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
void minimumNumberDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);
// Scales the icons that `mode` names to every even size a menu can need.
void preloadIcons(Settings &settings, Settings::PreloadMode mode);

// Menu blocks (MenuDefinitions.cpp).
void menuDirective(Settings &, const Settings::Arguments &, Settings::LoadState &);

}  // namespace Rondure
