// Desktop entries: bounded parsing of the files, ids from their place, the
// precedence of directories, matching windows, and cheap revalidation.
#include "icons/DesktopEntries.h"

#include "base/Strings.h"
#include "base/FileScan.h"
#include "base/KeyFile.h"
#include "base/XdgDirectories.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

namespace Rondure {

namespace {

using FileScan::Stamp;

// These bound what a scan takes in: bytes per file and per line, entries listed per folder,
// .desktop files over all the directories together, and levels of folders below a top directory.
constexpr size_t maxFileBytes = 1 << 20;
constexpr size_t maxLineBytes = 64 * 1024;
constexpr size_t maxFolderEntries = 1 << 16;
constexpr size_t maxFiles = 1 << 17;
constexpr int maxDepth = 8;

bool endsWith(const std::string &text, const char *suffix) {
    size_t length = strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// \s \n \t \r \\ as the format has them; any other backslash stays, so a
// command's own quoting passes through to the shell.
std::string unescape(std::string_view value) {
    // A doubled backslash is consumed as a pair, so the letter after it stays plain: two
    // backslashes and an "s" give one backslash and "s", not a backslash and a blank. A backslash
    // that ends the value is kept, which also keeps the look at the next character in range.
    std::string result;
    result.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            result.push_back(value[i]);
            continue;
        }
        char next = value[i + 1];
        switch (next) {
        case 's': result.push_back(' '); break;
        case 'n': result.push_back('\n'); break;
        case 't': result.push_back('\t'); break;
        case 'r': result.push_back('\r'); break;
        case '\\': result.push_back('\\'); break;
        default:
            result.push_back('\\');
            result.push_back(next);
            break;
        }
        ++i;
    }
    return result;
}

bool parseBoolean(std::string_view value) {
    return value == "true" || value == "1";
}

// Locale keys to try, best first: lang_COUNTRY@MODIFIER, lang_COUNTRY,
// lang@MODIFIER, lang. The encoding is not part of a key.
std::vector<std::string> localeKeys(const std::string &locale) {
    // Without keys only the plain Name can match in parseEntry.
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0)
        return {};
    // The modifier is cut off before the encoding, since it comes after it. "sr_RS.UTF-8@latin"
    // splits into modifier "latin", then "sr_RS", then language "sr" and country "RS", giving the
    // keys sr_RS@latin, sr_RS, sr@latin and sr.
    size_t at = locale.find('@');
    std::string modifier = at == std::string::npos ? "" : locale.substr(at + 1);
    std::string rest = locale.substr(0, at);
    rest = rest.substr(0, rest.find('.'));
    size_t underscore = rest.find('_');
    std::string language = rest.substr(0, underscore);
    std::string country = underscore == std::string::npos ? "" : rest.substr(underscore + 1);
    if (language.empty())
        return {};
    std::vector<std::string> keys;
    if (!country.empty() && !modifier.empty())
        keys.push_back(language + "_" + country + "@" + modifier);
    if (!country.empty())
        keys.push_back(language + "_" + country);
    if (!modifier.empty())
        keys.push_back(language + "@" + modifier);
    keys.push_back(language);
    return keys;
}

// The type and the Hidden flag stay outside the entry because rebuild needs them even for files
// that never become an application: such a file still takes its id. NoDisplay travels in the
// entry, as those applications can be found.
struct Parsed {
    bool readable = false;  // a [Desktop Entry] group was found
    bool application = false;
    bool hidden = false;
    DesktopEntry entry;
};

// Walks the file once. Keys count only inside the [Desktop Entry] group, otherwise the Name and
// Exec of another group would overwrite the entry's own. For a repeated key the last line wins.
Parsed parseEntry(const std::string &content, const std::vector<std::string> &locales) {
    Parsed parsed;
    bool inEntry = false;
    // With two locale keys the ranks are 0 and 1 for those, 2 for the plain Name and 3 to start
    // with, so whichever usable Name comes first is taken.
    size_t nameRank = locales.size() + 1;  // plain Name ranks last, none above it
    KeyFile file(content, maxLineBytes);
    while (file.next()) {
        if (file.atHeader()) {
            inEntry = file.group() == "Desktop Entry";
            parsed.readable = parsed.readable || inEntry;
            continue;
        }
        if (!inEntry)
            continue;
        std::string_view key = file.key(), value = file.value();
        std::string_view locale;
        size_t bracket = key.find('[');
        if (bracket != std::string_view::npos) {
            // Past this test the key has at least one character after the "[", so the length below
            // cannot wrap. For "Name[de]" the bracket is at 4 and the size 8, which leaves 2
            // characters from position 5: "de".
            if (key.back() != ']')
                continue;
            locale = key.substr(bracket + 1, key.size() - bracket - 2);
            key = key.substr(0, bracket);
        }
        if (key == "Name") {
            size_t rank = locales.size();
            if (!locale.empty()) {
                auto found = std::find(locales.begin(), locales.end(), locale);
                if (found == locales.end())
                    continue;
                rank = size_t(found - locales.begin());
            }
            // A lower rank is a better match, so the order of the Name lines in the file does not
            // matter. Equal ranks replace, which makes the later of two identical keys win.
            if (rank <= nameRank) {
                nameRank = rank;
                parsed.entry.name = unescape(value);
            }
            continue;
        }
        // Only Name is localised; a line such as Icon[de] is dropped here so that it cannot
        // replace the plain value.
        if (!locale.empty())
            continue;
        if (key == "Type")
            parsed.application = value == "Application";
        else if (key == "Icon")
            parsed.entry.icon = unescape(value);
        else if (key == "Exec")
            parsed.entry.exec = unescape(value);
        else if (key == "StartupWMClass")
            parsed.entry.startupWMClass = unescape(value);
        else if (key == "StartupNotify")
            parsed.entry.startupNotify = parseBoolean(value);
        else if (key == "Terminal")
            parsed.entry.terminal = parseBoolean(value);
        else if (key == "Hidden")
            parsed.hidden = parseBoolean(value);
        else if (key == "NoDisplay")
            parsed.entry.noDisplay = parseBoolean(value);
    }
    return parsed;
}

// What is kept of each .desktop file, applications or not, so that a rebuild needs no reading.
struct File {
    Stamp stamp;
    uint64_t hash = 0;  // of the content, to tell a real change from a touch
    Parsed parsed;
};

// One directory of entries, a top directory or one below it.
struct Folder {
    Stamp stamp;
    std::map<std::string, File> files;  // by file name
    std::vector<std::string> subfolders;  // relative paths
    int depth = 0;
};

// The ordered map puts "" before its sub folders, which decides in rebuild whose file gets an id
// that two folders share.
struct Top {
    std::string path;
    std::map<std::string, Folder> folders;  // by path relative to the top, "" for itself
};

// The id of "kde4/foo.desktop" is "kde4-foo.desktop".
std::string idOf(const std::string &relativeFolder, const std::string &file) {
    // Different files can yield one id: "kde4-foo.desktop" in the top directory and "foo.desktop"
    // in its folder kde4 both do. The top directory is visited first, so its file is the one used.
    std::string id = relativeFolder.empty() ? file : relativeFolder + "/" + file;
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

// The 8 is the length of ".desktop".
std::string withoutSuffix(const std::string &id) {
    return endsWith(id, ".desktop") ? id.substr(0, id.size() - 8) : id;
}

}  // namespace

// The tops hold what was read from disk; applications and the three indexes are derived from them
// by rebuild and are never updated singly. fileCount is the number of files held in all folders of
// all tops, kept for the maxFiles limit.
struct DesktopEntries::State {
    std::vector<Top> tops;
    std::vector<std::string> locales;
    bool loaded = false;
    size_t fileCount = 0;

    std::map<std::string, DesktopEntry> applications;  // by id
    std::map<std::string, std::string> byWindowClass;  // StartupWMClass -> first id
    std::map<std::string, std::string> byId;           // lower-cased id without suffix
    std::map<std::string, std::string> byLastPart;     // its last dot-separated part

    static std::string join(const Top &top, const std::string &relative) {
        return relative.empty() ? top.path : top.path + "/" + relative;
    }

    // A file that cannot be read still gives a File, with nothing parsed. It stays listed in its
    // folder but claims no id, so a file of the same id in a later directory can take its place.
    File readEntry(const std::string &path) {
        File file;
        std::string content;
        if (FileScan::readFile(path, maxFileBytes, content, &file.stamp)) {
            file.parsed = parseEntry(content, locales);
            file.hash = FileScan::hash(content);
        } else {
            file.stamp = Stamp();  // unreadable: read again when it changes
        }
        file.parsed.entry.file = path;
        return file;
    }

    // Erasing invalidates the iterator passed in, so the caller must have stepped past it. The min
    // keeps the unsigned count from wrapping below zero.
    void forget(Top &top, std::map<std::string, Folder>::iterator folder) {
        fileCount -= std::min(fileCount, folder->second.files.size());
        top.folders.erase(folder);
    }

    // Lists one folder again; true when its entries or sub folders differ.
    // Known files are stat'ed and read again only when they changed; `known`
    // false reads every file (the first scan).
    bool scanFolder(Top &top, const std::string &relative, int depth, bool known) {
        // The reference stays good while the recursion below adds folders and forget removes
        // others, because a std::map does not move its elements. Another container would break
        // this.
        Folder &folder = top.folders[relative];
        folder.depth = depth;
        std::string path = join(top, relative);
        std::vector<FileScan::Entry> entries;
        // A folder that cannot be listed is kept as an empty one, with a stamp of its present
        // state. Its files and sub folders drop out, and revalidate scans it again once that stamp
        // differs.
        if (!FileScan::listDirectory(path, maxFolderEntries, entries, &folder.stamp)) {
            folder.stamp = FileScan::stamp(path);
            entries.clear();
        }
        bool changed = false;
        std::map<std::string, File> files;
        std::vector<std::string> subfolders;
        // The folder's old files leave the count before the limit is tested and the new ones are
        // added after the loop; otherwise a rescan would count them twice and could reach maxFiles
        // too early.
        fileCount -= std::min(fileCount, folder.files.size());
        for (const FileScan::Entry &entry : entries) {
            if (entry.kind == FileScan::EntryKind::directory) {
                // The top is depth 0, so a folder at depth 8 has its files read but its sub
                // folders left out.
                if (depth < maxDepth)
                    subfolders.push_back(relative.empty() ? entry.name : relative + "/" + entry.name);
                continue;
            }
            if (entry.kind != FileScan::EntryKind::file || !endsWith(entry.name, ".desktop") ||
                fileCount + files.size() >= maxFiles)
                continue;
            std::string filePath = path + "/" + entry.name;
            auto old = folder.files.find(entry.name);
            if (old == folder.files.end()) {
                changed = true;
                files.emplace(entry.name, readEntry(filePath));
                continue;
            }
            if (!known || !FileScan::stamp(filePath).same(old->second.stamp)) {
                File fresh = readEntry(filePath);
                // A file rewritten with the same bytes takes its new stamp but does not count as a
                // change, which spares the rebuild.
                changed = changed || fresh.hash != old->second.hash ||
                          fresh.stamp.exists != old->second.stamp.exists;
                old->second = std::move(fresh);
            }
            files.emplace(entry.name, std::move(old->second));
        }
        // Moving the values out left the old map's keys in place, so its size is still the old
        // count. A new name has already set the flag; without one, the new map holds a subset of
        // the old names, and a smaller size means that a file went away.
        changed = changed || files.size() != folder.files.size();
        fileCount += files.size();
        folder.files = std::move(files);
        // The binary search for vanished folders needs this order.
        std::sort(subfolders.begin(), subfolders.end());
        std::vector<std::string> before = std::move(folder.subfolders);
        folder.subfolders = subfolders;
        // Folders that went away take everything below them along.
        for (const std::string &gone : before) {
            if (std::binary_search(subfolders.begin(), subfolders.end(), gone))
                continue;
            changed = true;
            // The slash in the prefix matters: when "kde" goes, "kde/sub" goes with it but "kde4"
            // stays. The next position is taken before the erase.
            for (auto it = top.folders.begin(); it != top.folders.end();) {
                auto next = std::next(it);
                if (it->first == gone || it->first.rfind(gone + "/", 0) == 0)
                    forget(top, it);
                it = next;
            }
        }
        // Only folders not held yet are scanned here. Those already known are left to revalidate,
        // which compares each one's own stamp.
        for (const std::string &sub : subfolders) {
            if (!top.folders.count(sub)) {
                scanFolder(top, sub, depth + 1, false);
                changed = true;
            }
        }
        return changed;
    }

    void rebuild() {
        applications.clear();
        byWindowClass.clear();
        byId.clear();
        byLastPart.clear();
        std::set<std::string> claimed;
        // Earlier directories hide later ones: the first file of an id is
        // the one, even when it is hidden or no application.
        for (const Top &top : tops) {
            for (const auto &folder : top.folders) {
                for (const auto &file : folder.second.files) {
                    const Parsed &parsed = file.second.parsed;
                    // A file without the group does not claim its id, unlike a hidden entry, so it
                    // hides nothing in later directories.
                    if (!parsed.readable)
                        continue;
                    std::string id = idOf(folder.first, file.first);
                    if (!claimed.insert(id).second)
                        continue;
                    if (parsed.application && !parsed.hidden) {
                        // Copied, not moved, since the next rebuild starts from the same parsed
                        // files.
                        DesktopEntry entry = parsed.entry;
                        entry.id = id;
                        applications.emplace(id, std::move(entry));
                    }
                }
            }
        }
        // Runs over the finished map in id order, and emplace keeps what is there, so each index
        // key leads to its smallest id.
        for (const auto &item : applications) {
            const std::string &id = item.first;
            if (!item.second.startupWMClass.empty())
                byWindowClass.emplace(item.second.startupWMClass, id);
            // "org.xfce.Mousepad.desktop" is entered in byId as "org.xfce.mousepad" and in
            // byLastPart as "mousepad". An id without a dot in its bare form has no last part.
            std::string bare = asciiLower(withoutSuffix(id));
            byId.emplace(bare, id);
            size_t dot = bare.rfind('.');
            if (dot != std::string::npos && dot + 1 < bare.size())
                byLastPart.emplace(bare.substr(dot + 1), id);
        }
    }

    void load() {
        loaded = true;
        for (Top &top : tops)
            scanFolder(top, "", 0, false);
        rebuild();
    }

    std::optional<DesktopEntry> entry(const std::string &id) const {
        auto found = applications.find(id);
        if (found == applications.end())
            return std::nullopt;
        return found->second;
    }

    // The first id of the two names' entries in `index`.
    std::optional<DesktopEntry> first(const std::map<std::string, std::string> &index,
                                      const std::string &a, const std::string &b) const {
        // Both names are looked up and the smaller id wins, so the class has no precedence over
        // the instance: "b.desktop" for the class and "a.desktop" for the instance give
        // "a.desktop". Empty names are skipped.
        const std::string *best = nullptr;
        for (const std::string *key : {&a, &b}) {
            if (key->empty())
                continue;
            auto found = index.find(*key);
            if (found != index.end() && (!best || found->second < *best))
                best = &found->second;
        }
        return best ? entry(*best) : std::nullopt;
    }
};

std::string desktopEntryCommand(const std::string &exec, bool terminal) {
    std::string command;
    for (size_t i = 0; i < exec.size(); ++i) {
        // A "%" at the very end has no code after it and is kept.
        if (exec[i] != '%' || i + 1 == exec.size()) {
            command.push_back(exec[i]);
            continue;
        }
        char code = exec[i + 1];
        ++i;
        if (code == '%') {
            command.push_back('%');
        } else if (!((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'))) {
            // Neither a letter nor "%" follows, so this is no field code and both characters stay.
            command.push_back('%');
            command.push_back(code);
        } else if ((i == 1 || exec[i - 2] == ' ') && i + 1 < exec.size() && exec[i + 1] == ' ') {
            ++i;  // a code standing alone as an argument takes its blank along
        }
    }
    // Trimming comes before the test for emptiness, so an Exec of nothing but field codes gives an
    // empty command and not a terminal with nothing to run.
    command = std::string(trimBlanks(command));
    if (terminal && !command.empty())
        command = "x-terminal-emulator -e " + command;
    return command;
}

std::string DesktopEntry::command() const {
    return desktopEntryCommand(exec, terminal);
}

std::string messagesLocale() {
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = getenv(name);
        // A variable set to an empty string is passed over like one that is not set.
        if (value && *value)
            return value;
    }
    return "";
}

bool namesDesktopEntry(const std::string &name) {
    static const std::string suffix = ".desktop";
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> applicationDirectories() {
    // The order is the precedence: rebuild lets the first directory win, so an entry in the user's
    // data directory hides one of the same id in the others.
    std::vector<std::string> result{xdgDataHome() + "/applications"};
    for (const std::string &directory : xdgDataDirectories())
        result.push_back(directory + "/applications");
    return result;
}

DesktopEntries::DesktopEntries(std::vector<std::string> directories, std::string locale)
    : state(std::make_unique<State>()) {
    for (std::string &directory : directories)
        state->tops.push_back(Top{std::move(directory), {}});
    // Must be set before the first load, since parseEntry ranks the names as it reads and keeps
    // only the best one.
    state->locales = localeKeys(locale);
}

DesktopEntries::~DesktopEntries() = default;

std::optional<DesktopEntry> DesktopEntries::findById(const std::string &id) {
    if (!state->loaded)
        state->load();
    // The keys of applications carry the suffix, and letter case counts here, unlike in
    // findByWindow.
    return state->entry(endsWith(id, ".desktop") ? id : id + ".desktop");
}

std::optional<DesktopEntry> DesktopEntries::findByWindow(const std::string &className,
                                                         const std::string &instanceName) {
    if (!state->loaded)
        state->load();
    // StartupWMClass is compared as written, so this comes before the lower-casing that the other
    // two indexes need. Each stage is tried only when the one before found nothing: class
    // "Mousepad" misses the id "org.xfce.mousepad" but then matches its last part.
    if (auto found = state->first(state->byWindowClass, className, instanceName))
        return found;
    std::string a = asciiLower(className), b = asciiLower(instanceName);
    if (auto found = state->first(state->byId, a, b))
        return found;
    return state->first(state->byLastPart, a, b);
}

void DesktopEntries::prepare() {
    if (!state->loaded)
        state->load();
}

std::vector<DesktopEntry> DesktopEntries::entries() {
    if (!state->loaded)
        state->load();
    std::vector<DesktopEntry> result;
    for (const auto &item : state->applications)
        result.push_back(item.second);
    return result;
}

bool DesktopEntries::revalidate() {
    State &s = *state;
    // Nothing has been answered yet, and the first lookup will read everything afresh.
    if (!s.loaded)
        return false;
    bool changed = false;
    for (Top &top : s.tops) {
        // The names are copied because scanFolder can add and remove folders of this map during
        // the loop. Folders it adds are already read by then.
        std::vector<std::string> relatives;
        for (const auto &folder : top.folders)
            relatives.push_back(folder.first);
        for (const std::string &relative : relatives) {
            auto found = top.folders.find(relative);
            if (found == top.folders.end())
                continue;  // went away with a folder above it
            Folder &folder = found->second;
            std::string path = State::join(top, relative);
            if (!FileScan::stamp(path).same(folder.stamp)) {
                // The scan stands left of the "||" so that it runs even when an earlier folder has
                // already changed.
                changed = s.scanFolder(top, relative, folder.depth, true) || changed;
                continue;
            }
            // Files read within a tick of their last change are read again.
            for (auto &file : folder.files) {
                if (!file.second.stamp.racy)
                    continue;
                // The fresh stamp replaces the old one even when the content is the same, so the
                // file stops being read here once its stamp is no longer racy.
                File fresh = s.readEntry(path + "/" + file.first);
                changed = changed || fresh.hash != file.second.hash;
                file.second = std::move(fresh);
            }
        }
    }
    // One rebuild after all directories are done, since an id's owner depends on all of them
    // together.
    if (changed)
        s.rebuild();
    return changed;
}

}  // namespace Rondure
