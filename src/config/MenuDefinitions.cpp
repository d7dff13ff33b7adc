// Menu blocks: "menu" ... "end", with nested sub menus named parent/sub.
#include "config/Directives.h"

#include "menu/MenuItem.h"

namespace Rondure {

void menuDirective(Settings &settings, const Settings::Arguments &arguments,
                   Settings::LoadState &state) {
    if (arguments.size() > 2)
        settings.throwError("insufficient arguments to menu directive", state.line);
    std::string name = arguments.size() > 1 ? arguments[1] : std::string();
    state.line = settings.readMenu(state.input, state.line + 1, name);
}

int Settings::readMenu(std::istream &input, int line, const std::string &name) {
    Statement statement;
    for (;; ++line) {
        if (!std::getline(input, statement))
            throwError("Unclosed menu directive found", line);
        statement.cutAt('#');
        if (statement.empty())
            continue;
        Arguments arguments = statement.split(" \t");
        const std::string &first = arguments.front();
        if (first == "end")
            return line;
        if (first == "menu") {
            if (arguments.size() < 2)
                throwError("insufficient arguments to sub menu directive", line);
            std::string full = name + "/" + arguments[1];
            // The sub block comes first, its entry still takes this line's place.
            line = readMenu(input, line + 1, full);
            menus[name].push_back(new MenuItem(arguments[1], ":" + full, true));
        } else if (!first.empty() && first[0] == '*') {
            MenuItems &menu = menus[name];
            menu.includeWindows = true;
            if (first == "**")
                menu.oneItemPerWindow = true;
        } else if (first == "icon") {
            if (arguments.size() < 2)
                throwError("insufficient arguments to icon directive", line);
            const std::string &command = arguments.size() > 2 ? arguments[2] : arguments[1];
            menus[name].push_back(new MenuItem(arguments[1], command, true));
        }
    }
}

}  // namespace Rondure
