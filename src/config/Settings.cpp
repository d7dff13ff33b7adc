// Settings defaults, the home directory and the reading loop of the file.
#include "config/Settings.h"

#include "base/Home.h"
#include "config/Directives.h"
#include "base/Failure.h"
#include "menu/MenuItem.h"
#include "wm/ModMask.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rondure {

Settings::Settings() = default;

Settings::~Settings() { clearMenus(); }

void Settings::useDefaultFile(const std::string &programName) {
    configurationFile = homeDirectory() + "/." + programName + "rc";
}

void Settings::load(Display *display) {
    std::ifstream input(configurationFile);
    struct stat status;
    // A directory opens like a file but reads as empty, which would pass
    // for a configuration without a single trigger.
    if (!input.is_open() || !input ||
        (stat(configurationFile.c_str(), &status) == 0 && S_ISDIR(status.st_mode)))
        throw "cannot read configuration file !";

    resetForLoad();
    ModMask modMask(display);
    LoadState state(input, modMask);
    Statement statement;
    while (std::getline(input, statement)) {
        statement.cutAt('#');
        if (!statement.empty()) {
            Arguments arguments = statement.split(" \t");
            Directive handler = findDirective(arguments.front());
            if (!handler)
                throwError(("unknown directive " + arguments.front()).c_str(), state.line);
            handler(*this, arguments, state);
        }
        ++state.line;
    }
    multiplyTriggers(*this, state.ignoredMasks);
    preloadIcons(*this, state.preloadMode);
}

void Settings::resetForLoad() {
    width = 256;
    height = 256;
    keyTriggers.clear();
    buttonTriggers.clear();
    buttonActions.clear();
    keyActions.clear();
    iconMap.clear();
    clearMenus();
    activeIndicator.reset();
    setScalarDefaults();
}

void Settings::setScalarDefaults() {
    focusedAlpha = 255;
    unfocusedAlpha = 255;
    startRadius = 0.9;
    fitts = false;
    zoom = 1.0;
    centreAction = CentreAction::Disappear;
    spinStep = 0.5;
    showTitle = false;
    font = defaultFont();
    cartoucheRadius = 4;
    cartoucheAlpha = 196;
    cartoucheColor = 0xff000000;
    minimumNumber = 0;
    compositing = false;
}

Text::Font Settings::defaultFont() {
    Text::Color white;
    white.red = white.green = white.blue = 255;
    return Text::Font("Sans", 10.0, white);
}

void Settings::clearMenus() {
    for (auto &menu : menus)
        for (MenuItem *item : menu.second)
            delete item;
    menus.clear();
}

Action Settings::actionFromName(const std::string &name) const {
    static const struct {
        const char *keyword;
        Action action;
    } actions[] = {
        {"Launch", Launch},         {"ShowNext", ShowNext},
        {"ShowPrevious", ShowPrevious}, {"Hide", Hide},
        {"Close", Close},           {"SpinUp", SpinUp},
        {"SpinDown", SpinDown},     {"SpinNext", SpinNext},
        {"SpinPrevious", SpinPrevious}, {"Disappear", Disappear},
    };
    for (const auto &entry : actions)
        if (name == entry.keyword)
            return entry.action;
    return NoAction;
}

void Settings::throwError(const char *message, int line) const {
    throwMessage(std::string(message) + " in line " + std::to_string(line));
}

}  // namespace Rondure
