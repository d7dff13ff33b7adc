// Menu blocks: "menu" ... "end", with nested sub menus named parent/sub.
#include "config/Directives.h"

namespace Rondure {

void menuDirective(Settings &settings, const Settings::Arguments &arguments,
                   Settings::LoadState &state) {
    if (arguments.size() > 2)
        settings.throwError("insufficient arguments to menu directive", state.line);
    // Without a name the block defines the default menu, stored under the empty name that triggers
    // without a menu look up.
    std::string name = arguments.size() > 1 ? arguments[1] : std::string();
    ++state.line;
    state.line = settings.readMenu(state.input, state.line, name);
}

// Returns true only for "end", which makes readLines() leave the block.
bool Settings::readMenuLine(const Arguments &arguments, const std::string &name,
                            LoadState &state) {
    const std::string &first = arguments.front();
    if (first == "end")
        return true;
    if (first == "menu") {
        if (arguments.size() < 2)
            throwError("insufficient arguments to sub menu directive", state.line);
        std::string full = name + "/" + arguments[1];
        // Kept because state.line is about to move to the sub block's "end".
        const int line = state.line;
        // The sub block comes first, its entry still takes this line's place.
        state.line = readMenu(state.input, state.line + 1, full);
        menus[name].entries.push_back({arguments[1], ":" + full, line});
    } else if (!first.empty() && first[0] == '*') {
        MenuDefinition &menu = menus[name];
        menu.includeWindows = true;
        if (first == "**")
            menu.oneItemPerWindow = true;
    } else if (first == "icon") {
        if (arguments.size() < 2)
            throwError("insufficient arguments to icon directive", state.line);
        // Without a command the title serves as both: "icon xterm" has title and command "xterm".
        const std::string &command = arguments.size() > 2 ? arguments[2] : arguments[1];
        menus[name].entries.push_back({arguments[1], command, state.line});
    } else if (MenuOptionDirective option = findMenuOptionDirective(first)) {
        // Written to this block's own set, which marks the option as set, so
        // MenuOptions::inherit() will not replace it.
        option(menus[name].options, *this, arguments, state);
    } else if (findDirective(first)) {
        noteProblem(state.line, "directive " + first + " is ignored inside a menu block");
    } else if (!first.empty()) {
        // A line of blanks is no word.
        noteProblem(state.line, "unknown directive " + wordInMessage(first) + " in a menu block");
    }
    return false;
}

}  // namespace Rondure
