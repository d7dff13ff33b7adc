// Settings defaults and the reading loop of the file.
#include "config/Settings.h"

#include "base/Failure.h"
#include "base/Home.h"
#include "config/Directives.h"
#include "wm/ModMask.h"

#include <fstream>
#include <sys/stat.h>

namespace Rondure {

Settings::Settings() = default;

Settings::~Settings() { clearMenus(); }

void Settings::useDefaultFile(const std::string &programName) {
    configurationFile = homeDirectory() + "/." + programName + "rc";
}

void Settings::load(Display *display) {
    read();
    resolveModifiers(ModMask(display));
}

void Settings::read() {
    std::ifstream input(configurationFile);
    struct stat status;
    // A directory opens like a file but reads as empty, which would pass
    // for a configuration without a single trigger.
    if (!input.is_open() || !input ||
        (stat(configurationFile.c_str(), &status) == 0 && S_ISDIR(status.st_mode)))
        throw "cannot read configuration file !";
    readFrom(input);
}

void Settings::readFrom(std::istream &input) {
    resetForLoad();
    LoadState state(input);
    readLines(state, nullptr);
}

int Settings::readMenu(std::istream &input, int line, const std::string &name) {
    // A file of nested blocks must get a message, not overflow the stack.
    if (menuDepth >= maximumMenuDepth)
        throwError("menus nested too deeply", line - 1);
    struct Deeper {
        int &depth;
        explicit Deeper(int &d) : depth(d) { ++depth; }
        ~Deeper() { --depth; }
    } deeper(menuDepth);
    LoadState state(input);
    state.line = line;
    return readLines(state, &name);
}

int Settings::readLines(LoadState &state, const std::string *block) {
    Statement statement;
    for (;; ++state.line) {
        if (!std::getline(state.input, statement)) {
            if (block)
                throwError("Unclosed menu directive found", state.line);
            return state.line;
        }
        statement.cutAt('#');
        if (statement.empty())
            continue;
        Arguments arguments = statement.split(" \t");
        if (block) {
            if (readMenuLine(arguments, *block, state))
                return state.line;
            continue;
        }
        Directive handler = findDirective(arguments.front());
        if (!handler)
            throwError(("unknown directive " + arguments.front()).c_str(), state.line);
        handler(*this, arguments, state);
    }
}

void Settings::resolveModifiers(const ModMask &masks) {
    for (std::vector<Trigger> *list : {&keyTriggers, &buttonTriggers})
        for (Trigger &trigger : *list)
            trigger.modifierMask = trigger.modifierNamed
                                       ? masks.getMaskByName(trigger.modifierName.c_str())
                                       : AnyModifier;
    std::vector<unsigned int> ignoredMasks;
    for (const std::string &name : ignoredModifiers)
        ignoredMasks.push_back(masks.getMaskByName(name.c_str()));
    multiplyTriggers(*this, ignoredMasks);
}

void Settings::resetForLoad() {
    width = 256;
    height = 256;
    keyTriggers.clear();
    buttonTriggers.clear();
    buttonActions.clear();
    keyActions.clear();
    iconRules.clearRules();
    clearMenus();
    menuDepth = 0;
    activeIndicator.reset();
    setScalarDefaults();
    preloadMode = PreloadMode::Off;
    ignoredModifiers.clear();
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
    skipTaskbar = false;
    windowOrder = WindowOrder::Configured;
    releaseAction = NoAction;
    keyNumbers = NoAction;
    hints = false;
    hintSize = 16;
    outline = false;
    outlineColor.reset();
    outlineWidth = 4;
}

Text::Font Settings::defaultFont() {
    Text::Color white;
    white.red = white.green = white.blue = 255;
    return Text::Font("Sans", 10.0, white);
}

void Settings::clearMenus() { menus.clear(); }

bool Settings::bindsFilter() const {
    for (const KeyAction &binding : keyActions)
        if (binding.action == Filter)
            return true;
    for (const ButtonAction &binding : buttonActions)
        if (binding.action == Filter)
            return true;
    return releaseAction == Filter || keyNumbers == Filter;
}

uint32_t Settings::outlineArgb() const {
    return (outlineColor ? *outlineColor : font.color).getArgb();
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
        {"Filter", Filter},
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
