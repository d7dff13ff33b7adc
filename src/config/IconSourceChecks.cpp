// Checking the configuration's icon theme and desktop entries against what is installed.
#include "config/IconSourceChecks.h"

#include "base/Strings.h"
#include "config/Settings.h"
#include "icons/DesktopEntries.h"
#include "icons/IconSources.h"

namespace Rondure {

// Compares the icon theme and desktop entries that filled settings name with what `sources` finds,
// and notes each mismatch as a problem with its line. An empty theme is skipped, as are menu
// entries whose command starts with ":".
void noteMissingIconSources(Settings &settings, IconSources &sources) {
    const std::string &theme = settings.iconRules.iconTheme;
    if (!theme.empty()) {
        // An empty answer gives the plain message; a different spelling is added as a hint, so
        // "Foo" may yield "(foo is)".
        const std::string spelling = sources.installedSpelling(theme);
        if (spelling != theme)
            settings.noteProblem(settings.directiveLines["icon-theme"],
                                 "icon theme " + printableWord(theme) + " is not installed" +
                                     (spelling.empty() ? "" : " (" + printableWord(spelling) + " is)"));
    }
    for (const auto &menu : settings.menus)
        for (const MenuEntry &entry : menu.second.entries)
            if (namesDesktopEntry(entry.title) && entry.command.compare(0, 1, ":") != 0 &&
                !sources.entries().findById(entry.title))
                settings.noteProblem(entry.line, "no desktop entry " + printableWord(entry.title));
}

}  // namespace Rondure
