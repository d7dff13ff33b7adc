// Installed applications' desktop entries: which program a window belongs to,
// its icon, name and command, found by id or by the window's class.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Rondure {

struct DesktopEntry {
    std::string id;    // "org.xfce.mousepad.desktop"; sub directories joined with "-"
    std::string file;  // where it was read
    std::string name;  // localised Name
    std::string icon;  // a theme name or an absolute path, as written
    std::string exec;  // Exec with the escapes of the file resolved
    std::string startupWMClass;
    // StartupNotify, when the entry says it.
    std::optional<bool> startupNotify;
    bool terminal = false;
    bool noDisplay = false;

    // Exec without field codes, through x-terminal-emulator -e when Terminal.
    std::string command() const;
};

// `exec` with %f %F %u %U %d %D %n %N %i %c %k %v %m removed (with one blank
// when the code stands alone as an argument), "%%" made "%", surrounding
// blanks trimmed, and run through "x-terminal-emulator -e " when `terminal`.
// Any other letter after "%" is removed too, since nothing fills it.
std::string desktopEntryCommand(const std::string &exec, bool terminal);

// Whether a launcher's name stands for the desktop entry of that id: it
// ends in ".desktop", after at least one character.
bool namesDesktopEntry(const std::string &name);

// The locale for messages: LC_ALL, else LC_MESSAGES, else LANG; "" for none.
std::string messagesLocale();

// $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications.
std::vector<std::string> applicationDirectories();

class DesktopEntries {
public:
    // Nothing is read until the first lookup. `locale` chooses Name[...]
    // (lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang, plain).
    explicit DesktopEntries(std::vector<std::string> directories = applicationDirectories(),
                            std::string locale = messagesLocale());
    virtual ~DesktopEntries();
    DesktopEntries(const DesktopEntries &) = delete;
    DesktopEntries &operator=(const DesktopEntries &) = delete;

    // The application with this id, with or without ".desktop". Hidden
    // entries and entries of another Type are not found.
    std::optional<DesktopEntry> findById(const std::string &id);
    // The application a window of this class and instance belongs to: one
    // whose StartupWMClass is the class or the instance name, else one whose
    // id, or the last dot-separated part of its id, is either name (letters
    // compared regardless of case). Of several, the first id in byte order.
    // NoDisplay entries match; hidden ones do not.
    std::optional<DesktopEntry> findByWindow(const std::string &className,
                                             const std::string &instanceName);
    // Reads the entries now instead of at the first lookup.
    void prepare();
    // Every application entry found, in id order (for listings and tests).
    std::vector<DesktopEntry> entries();

    // Rereads what changed; true when a lookup may now answer otherwise.
    // Costs one stat per directory (and sub directory) when nothing changed.
    // A new, removed or replaced file is noticed through its directory; a
    // file rewritten in place under the same name is not.
    bool revalidate();

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace Rondure
