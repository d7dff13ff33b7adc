// Directives for icon directories, the icon theme, aliases, the stand-by
// images, the indicator, windows never shown, the minimum item count, and the
// preload mode.
#include "config/Directives.h"

#include "base/Failure.h"
#include "base/Home.h"

#include "imaging/PngSurface.h"

#include <sys/stat.h>

namespace Rondure {

namespace {

// Decodes the image file of the line, as `decode` does; a file that fails
// stops the load with the decoder's message and the line.
template <typename Decode>
void decodeImageOfLine(const Decode &decode, const Settings::LoadState &state) {
    // Only a thrown `const char *` gets the line number added; an exception of another type passes
    // through unchanged.
    try {
        decode();
    } catch (const char *message) {
        throwMessage(std::string(message) + " in line " + std::to_string(state.line));
    }
}

// The stand-by images are decoded only when a menu first needs them; a
// broken file must still stop the start-up, not a shown menu.
void checkImageFile(const std::string &file, const Settings::LoadState &state) {
    struct stat info;
    // A file that stat can't find is accepted without a message; only one that exists is decoded.
    // The surface is a temporary that goes at once, since all that matters is whether its
    // constructor throws.
    if (stat(file.c_str(), &info) == 0)
        decodeImageOfLine([&] { PngSurface check(file); }, state);
}

}  // namespace

void pathDirective(Settings &settings, const Settings::Arguments &arguments,
                   Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to path directive", settings, state);
    // Every word of the line is a directory of its own, added in the order written. A further path
    // line adds to the list and replaces nothing.
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::string directory = expandHome(arguments[i]);
        // Adds the "/" that addPath requires: "icons" becomes "icons/", and "icons/" stays as it
        // is. The test for empty must come first, as back() on an empty string is undefined; an
        // empty result becomes "/".
        if (directory.empty() || directory.back() != '/')
            directory += '/';
        settings.iconRules.addPath(directory);
    }
}

void iconThemeDirective(Settings &settings, const Settings::Arguments &arguments,
                        Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to icon-theme directive", settings, state);
    const std::string &name = arguments[1];
    // A theme is a directory name in the icon base directories, never a path.
    need(!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..",
         "invalid icon theme name", settings, state);
    settings.iconRules.iconTheme = name;
}

void ignoreWindowDirective(Settings &settings, const Settings::Arguments &arguments,
                           Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to ignore-window directive", settings,
         state);
    // Only the first word is taken, so each name needs its own line. Naming a window again just
    // sets the same mark once more.
    settings.ignoreWindows[arguments[1]] = true;
}

void aliasDirective(Settings &settings, const Settings::Arguments &arguments,
                    Settings::LoadState &state) {
    need(count(arguments) == 2 || count(arguments) == 3,
         "insufficient arguments to alias directive", settings, state);
    // The short form is always a name alias: "alias A B" does the same as "alias name A B". The
    // count decides before the type word is looked at, so "alias class B" maps the name "class" to
    // B.
    if (count(arguments) == 2) {
        settings.iconRules.addNameAlias(arguments[1], arguments[2]);
        return;
    }
    const std::string &type = arguments[1];
    // Three arguments are certain here, so indexes 2 and 3 exist. The type selects the map, and
    // the same key can stand in all three without one replacing another.
    if (type == "name")
        settings.iconRules.addNameAlias(arguments[2], arguments[3]);
    else if (type == "class")
        settings.iconRules.addClassAlias(arguments[2], arguments[3]);
    else if (type == "title")
        settings.iconRules.addTitleAlias(arguments[2], arguments[3]);
    else
        settings.throwError("Unknown alias type", state.line);
}

void preloadDirective(Settings &settings, const Settings::Arguments &arguments,
                      Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to preload directive", settings, state);
    const std::string &mode = arguments[1];
    // "launchers", "sticky" and "menus" are three spellings of one mode. This only records the
    // mode; no icon is scaled here.
    if (mode == "all")
        settings.preloadMode = Settings::PreloadMode::All;
    else if (mode == "launchers" || mode == "sticky" || mode == "menus")
        settings.preloadMode = Settings::PreloadMode::Menus;
    else if (mode == "none")
        settings.preloadMode = Settings::PreloadMode::Off;
    else
        settings.throwError("unknown argument to preload directive", state.line);
}

void activeIndicatorDirective(Settings &settings, const Settings::Arguments &arguments,
                              Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to active-indicator directive", settings,
         state);
    const std::string file = expandHome(arguments[1]);
    // The image is loaded straight into the settings, unlike the stand-by images, which are only
    // tried out. There is also no stat beforehand, so whatever message load throws for the file
    // stops the start-up with this line's number.
    decodeImageOfLine([&] { settings.activeIndicator.load(file); }, state);
    // Both alignments are optional, and a vertical one needs a horizontal one before it. They are
    // applied only once the image has loaded.
    if (count(arguments) >= 2)
        settings.activeIndicator.setXAlignment(arguments[2]);
    if (count(arguments) >= 3)
        settings.activeIndicator.setYAlignment(arguments[3]);
}

void missingIconDirective(Settings &settings, const Settings::Arguments &arguments,
                          Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to missing-icon directive", settings,
         state);
    // The home-expanded name is stored first and then read back for the check, so the file tested
    // is the one kept. A name with no file behind it stays stored without a message.
    settings.iconRules.setMissingIconFile(expandHome(arguments[1]));
    checkImageFile(settings.iconRules.getMissingIconFile(), state);
}

void fillerIconDirective(Settings &settings, const Settings::Arguments &arguments,
                         Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to filler-icon directive", settings,
         state);
    // Follows the same order as the missing icon: store the name, then decode the file if it
    // exists.
    settings.iconRules.setFillerIconFile(expandHome(arguments[1]));
    checkImageFile(settings.iconRules.getFillerIconFile(), state);
}

void minimumNumberDirective(Settings &settings, const Settings::Arguments &arguments,
                            Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to minimum directive", settings, state);
    // Read by the lenient rule: "3x" gives 3 and a word that is no number gives 0.
    settings.minimumNumber = readInteger(arguments[1]);
}

}  // namespace Rondure
