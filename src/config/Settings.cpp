// Settings defaults and the reading loop of the file.
#include "config/Settings.h"

#include "base/Failure.h"
#include "base/Home.h"
#include "base/ReadableFile.h"
#include "base/Strings.h"
#include "config/Directives.h"
#include "wm/CompositingManager.h"
#include "wm/ModMask.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace Rondure {

Settings::Settings() = default;

Settings::~Settings() { clearMenus(); }

// Tries the file in the home directory, then each configuration directory in the order listed. If
// none has it, configurationFile keeps the home path, and that is the path the error from read()
// names.
void Settings::useDefaultFile(const std::string &programName) {
    configurationFile = homeDirectory() + "/." + programName + "rc";
    // Only a file that is not there gives way; one that cannot be read (or
    // a dangling link) is the user's, and its error must show.
    struct stat status;
    if (lstat(configurationFile.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR))
        return;
    const char *variable = getenv("XDG_CONFIG_DIRS");
    // An empty variable counts as unset.
    const std::string directories = variable && *variable ? variable : "/etc/xdg";
    // `start` passes the size only after the last entry. For "/a:/b" it goes 0, 3, 6, and 6 is
    // beyond the size of 5.
    for (size_t start = 0; start <= directories.size();) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos)
            end = directories.size();
        const std::string directory = directories.substr(start, end - start);
        start = end + 1;
        // Relative entries are not valid there.
        if (directory.empty() || directory[0] != '/')
            continue;
        const std::string candidate = directory + "/" + programName + "/" + programName + "rc";
        // stat() follows links, so a dangling link here is passed over, unlike the one in the home
        // directory.
        if (stat(candidate.c_str(), &status) == 0) {
            configurationFile = candidate;
            return;
        }
    }
}

// Reading needs no display; only the steps after it do. Modifiers are resolved once all lines are
// in, so an ignored modifier also applies to triggers written above it.
void Settings::load(Display *display) {
    read();
    resolveModifiers(ModMask(display));
    // Noted as a warning on the line that asked for compositing, and the setting is then turned
    // off so that the rest of the program sees what is really in use.
    if (compositing && !WindowManager::compositingManagerRuns(display)) {
        noteProblem(directiveLines["compositing"],
                    "compositing 1 without a compositing manager: drawing over a copy of the "
                    "screen instead",
                    true);
        compositing = false;
    }
}

void Settings::read() {
    // Checked first: a directory opens like a file but reads as empty, which
    // would pass for a configuration without a single trigger, and a named
    // pipe would block the open.
    std::string reason = whyUnreadable(configurationFile);
    std::ifstream input;
    if (reason.empty()) {
        input.open(configurationFile);
        if (!input.is_open() || !input)
            reason = strerror(errno);
    }
    if (!reason.empty())
        throwMessage("cannot read configuration file !\n" + configurationFile + ": " + reason);
    readFrom(input);
}

// The reset comes first, so nothing from an earlier load is mixed in. finishReading() comes last
// because triggers may name menus defined further down and blocks inherit from the complete main
// settings.
void Settings::readFrom(std::istream &input) {
    resetForLoad();
    LoadState state(input);
    readLines(state, nullptr);
    finishReading();
}

// Reads one block from the same stream, starting at `line`, and returns the line of its "end".
// Nested blocks come back here through readMenuLine(), so the depth of nesting is the depth of
// recursion.
int Settings::readMenu(std::istream &input, int line, const std::string &name) {
    // A file of nested blocks must get a message, not overflow the stack.
    if (menuDepth >= maximumMenuDepth)
        throwError("menus nested too deeply", line - 1);
    // A guard object rather than a plain decrement, so that the depth is also restored when an
    // error thrown inside the block unwinds through here.
    struct Deeper {
        int &depth;
        explicit Deeper(int &d) : depth(d) { ++depth; }
        ~Deeper() { --depth; }
    } deeper(menuDepth);
    LoadState state(input);
    state.line = line;
    return readLines(state, &name);
}

// Serves the main file (`block` is null, runs to the end of input) and a menu block (runs to
// "end"). The step in the loop header also counts the lines skipped with `continue`. A handler
// that reads a nested block leaves state.line on that block's "end", so the step goes on from
// there.
int Settings::readLines(LoadState &state, const std::string *block) {
    Statement statement;
    for (;; ++state.line) {
        if (!std::getline(state.input, statement)) {
            // The end of input is normal for the main file, but inside a block it means that "end"
            // is missing.
            if (block)
                throwError("Unclosed menu directive found", state.line);
            return state.line;
        }
        // A carriage return before the newline is part of the line end, and
        // editors may start a UTF-8 file with a byte-order mark.
        if (!statement.empty() && statement.back() == '\r')
            statement.pop_back();
        if (!block && state.line == 1 && statement.compare(0, 3, "\xEF\xBB\xBF") == 0)
            statement.erase(0, 3);
        statement.cutAt('#');
        if (statement.empty())
            continue;
        Arguments arguments = statement.split(" \t");
        if (block) {
            if (readMenuLine(arguments, *block, state))
                return state.line;
            continue;
        }
        const std::string &keyword = arguments.front();
        // A repeated directive keeps its last line. Only main-file lines get here, since block
        // lines have been handled above; load() and finishReading() use the map to place problems
        // that show up after reading.
        directiveLines[keyword] = state.line;
        // The same option functions serve menu blocks; here they write the defaults that blocks
        // inherit.
        if (MenuOptionDirective option = findMenuOptionDirective(keyword)) {
            option(menuOptions, *this, arguments, state);
            continue;
        }
        Directive handler = findDirective(keyword);
        // An unknown word stops the load here, while readMenuLine() merely notes one inside a
        // block.
        if (!handler)
            throwError(("unknown directive " + printableWord(keyword)).c_str(), state.line);
        handler(*this, arguments, state);
    }
}

void Settings::finishReading() {
    // The map holds a menu before its sub menus ("a" before "a/b"), so a
    // block's enclosing one is complete when the block takes from it.
    for (auto &entry : menus) {
        const std::string &name = entry.first;
        // The last slash separates the parent: "a/b/c" takes from "a/b". A name without a slash,
        // or one whose parent is not in the map, takes from the main file.
        const size_t slash = name.rfind('/');
        const MenuOptions *outer = &menuOptions;
        if (slash != std::string::npos) {
            auto parent = menus.find(name.substr(0, slash));
            if (parent != menus.end())
                outer = &parent->second.options;
        }
        // One level is enough, because the parent has already inherited. A delay of 300 in the
        // main file reaches "a" first and "a/b" from there.
        entry.second.options.inherit(*outer);
    }
    // Runs before multiplyTriggers() adds copies, so one trigger line yields one problem.
    for (const std::vector<Trigger> *list : {&keyTriggers, &buttonTriggers})
        for (const Trigger &trigger : *list)
            if (!menus.count(trigger.menuName))
                noteProblem(trigger.line, trigger.menuName.empty()
                                              ? std::string("no default menu")
                                              : "unknown menu " + wordInMessage(trigger.menuName));
    if (hints && keyNumbers == NoAction)
        noteProblem(directiveLines["hints"], "hints 1 without key-numbers: the digits pick nothing",
                    true);
}

// Turns modifier words into masks for this keyboard, first for the triggers and then for the
// ignored modifiers, and finally expands the triggers by the ignored ones.
void Settings::resolveModifiers(const ModMask &masks) {
    // 0 for a word this keyboard does not know, which is a problem.
    auto maskOf = [&](const std::string &word, int line) {
        unsigned int mask = masks.getMaskByName(word.c_str());
        if (mask == 0)
            noteProblem(line, "unknown modifier " + wordInMessage(word));
        return mask;
    };
    for (std::vector<Trigger> *list : {&keyTriggers, &buttonTriggers})
        for (Trigger &trigger : *list) {
            if (!trigger.modifierNamed) {
                trigger.modifierMask = trigger.namedMask = AnyModifier;
                continue;
            }
            unsigned int mask = 0;
            bool known = true;
            const std::string &words = trigger.modifierName;
            // Walks the words between pluses; std::min turns "not found" into the end of the text.
            // "Mod1+Shift" yields "Mod1" up to 4 and "Shift" up to 10, the size, which ends the
            // loop. Their masks 8 and 1 combine to 9.
            for (size_t start = 0, plus;; start = plus + 1) {
                plus = std::min(words.find('+', start), words.size());
                const std::string word = words.substr(start, plus - start);
                // "Mod1++Shift" and "Mod1+" name nothing between the pluses.
                const unsigned int one = maskOf(word.empty() ? words : word, trigger.line);
                known = known && one != 0;
                mask |= one;
                if (plus == words.size())
                    break;
            }
            // One unknown word voids the whole combination, so a misspelt "Mod1+Shfit" does not
            // turn into plain Mod1. `namedMask` keeps the mask as written, since
            // multiplyTriggers() adds ignored modifiers to modifierMask only.
            trigger.modifierMask = trigger.namedMask = known ? mask : 0;
        }
    std::vector<unsigned int> ignoredMasks;
    // An unknown word still adds its 0, which keeps the masks at the same indexes as
    // ignoredModifiers; multiplyTriggers() skips the zeros.
    for (size_t i = 0; i < ignoredModifiers.size(); ++i)
        ignoredMasks.push_back(maskOf(ignoredModifiers[i],
                                      i < ignoredModifierLines.size() ? ignoredModifierLines[i] : 0));
    multiplyTriggers(*this, ignoredMasks);
}

// Puts the settings back to their defaults and empties the lists that directives append to. A new
// setting needs its reset here or in setScalarDefaults(), or its value would survive into the next
// load. configurationFile is left alone, so the same file can be read again.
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
    ignoredModifierLines.clear();
    menuOptions = MenuOptions();
    problems.clear();
    directiveLines.clear();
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
    keyNumbers = NoAction;
    hints = false;
    hintSize = 16;
    outline = false;
    outlineColor.reset();
    outlineWidth = 4;
    scaleMode = ScaleMode::Auto;
    scaleFactor = 1.0;
}

Text::Font Settings::defaultFont() {
    Text::Color white;
    white.red = white.green = white.blue = 255;
    return Text::Font("Sans", 10.0, white);
}

void Settings::clearMenus() { menus.clear(); }

// True if a key, a button, the digit keys or a release action is bound to Filter. The blocks are
// searched as well as the main options, because a block may set a release action of its own.
bool Settings::bindsFilter() const {
    for (const KeyAction &binding : keyActions)
        if (binding.action == Filter)
            return true;
    for (const ButtonAction &binding : buttonActions)
        if (binding.action == Filter)
            return true;
    if (keyNumbers == Filter || menuOptions.releaseAction.value == Filter)
        return true;
    for (const auto &menu : menus)
        if (menu.second.options.releaseAction.value == Filter)
            return true;
    return false;
}

uint32_t Settings::outlineArgb() const {
    // Chosen at each call, so without an outline colour the outline follows the font colour, even
    // one set on a later line.
    return (outlineColor ? *outlineColor : font.color).getArgb();
}

// Names must match exactly, including case: "launch" gives NoAction, which the directives of this
// program's bindings report as an error.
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
        {"ToggleScope", ToggleScope},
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

std::string Settings::Problem::message() const {
    return text + " in line " + std::to_string(line);
}

void Settings::noteProblem(int line, const std::string &text, bool warningOnly) {
    // Checks made after reading come later; the list stays in line order.
    auto at = std::upper_bound(problems.begin(), problems.end(), line,
                               [](int l, const Problem &p) { return l < p.line; });
    problems.insert(at, {line, text, warningOnly});
}

// A name without a block gets the main file's options. The reference points into this object, and
// clearing the menus for another load ends the life of a block's options.
const MenuOptions &Settings::optionsOf(const std::string &name) const {
    auto menu = menus.find(name);
    return menu == menus.end() ? menuOptions : menu->second.options;
}

// Collects the needs of the conditions on all key and button triggers into one value.
ConditionNeeds Settings::conditionNeeds() const {
    ConditionNeeds needs;
    for (const std::vector<Trigger> *list : {&keyTriggers, &buttonTriggers})
        for (const Trigger &trigger : *list)
            addNeeds(trigger.conditions, needs);
    return needs;
}

// The main file's scope alone is enough for true, even if each block sets another one.
bool Settings::scopesByMonitor() const {
    if (menuOptions.windowScope.value == WindowScope::Monitor)
        return true;
    for (const auto &menu : menus)
        if (menu.second.options.windowScope.value == WindowScope::Monitor)
            return true;
    return false;
}

}  // namespace Rondure
