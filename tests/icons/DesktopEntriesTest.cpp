// Desktop entries made here: parsing and localised names, commands, ids and
// the precedence of directories, matching windows, hostile files, and
// revalidation after installs.
#include <gtest/gtest.h>

#include "icons/DesktopEntries.h"
#include "base/FileScan.h"

#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace Rondure;
using RondureTest::ScopedEnvironment;
using RondureTest::TempDir;

namespace {

namespace fs = std::filesystem;

// Desktop entry files are written into a temporary tree of three application directories, read
// through DesktopEntries and checked by id, by window class or as a whole list. The remaining
// tests call the free functions that build commands, choose the locale and list the directories.
// This helper makes a minimal valid entry whose name, command and icon all derive from one word,
// so a lookup's name tells which file won. Extra lines go at the end and so still belong to the
// entry group. An entries object reads files present when it is built; tests that change the tree
// later call revalidate() before looking again.
std::string application(const std::string &name, const std::string &more = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name + "\nIcon=" + name +
           "-icon\n" + more;
}

// Holds three application directories in order of precedence: "home" before "first" before
// "second". All exist before a test starts, so a test that needs one missing has to remove it.
class Entries : public ::testing::Test {
protected:
    Entries() : directories{dir.file("home/applications"), dir.file("first/applications"),
                            dir.file("second/applications")} {
        for (const std::string &d : directories)
            fs::create_directories(d);
    }

    // Takes a path relative to the temporary directory and makes the directories above the file.
    // One call can therefore also bring a new sub directory, or a whole removed tree, into being.
    void put(const std::string &relative, const std::string &content) {
        std::string path = dir.file(relative);
        fs::create_directories(fs::path(path).parent_path());
        RondureTest::writeFile(path, content);
    }

    // Sets access and modification times an hour back, so that files and directories no longer
    // look freshly changed. A time from the current clock tick cannot show whether another change
    // followed it, as the last test explains.
    void settle() {
        struct timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 3600;
        times[1] = times[0];
        // Visits everything below the temporary directory, the application directories included.
        // Links get their own times set and not those of their targets, which matters for links
        // that lead nowhere.
        for (const auto &entry : fs::recursive_directory_iterator(dir.path()))
            utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    // The id of the entry found for a window, "" for none.
    std::string matched(DesktopEntries &entries, const std::string &className,
                        const std::string &instance) {
        auto entry = entries.findByWindow(className, instance);
        return entry ? entry->id : "";
    }

    // Declared before the list, because the constructor derives the three paths from it.
    TempDir dir;
    std::vector<std::string> directories;
};

}  // namespace

// Field codes vanish together with the blank they leave, so "viewer %f --slide" has a single blank
// in the result, while a code inside a word leaves the rest: "--file=%f" becomes "--file=". A
// doubled percent sign gives one, and a percent sign that starts no code stays as it is. Quotes
// pass through untouched. The terminal prefix is added last and only to a command that is not
// empty, so "%F" alone gives nothing even with the terminal set.
TEST(DesktopEntryCommand, FieldCodesAndTerminal) {
    const struct {
        const char *exec;
        bool terminal;
        const char *expected;
    } cases[] = {
        {"mousepad %F", false, "mousepad"},
        {"viewer %f --slide", false, "viewer --slide"},
        {"%u browser", false, "browser"},
        {"app %i %c %k %d %D %n %N %v %m %U", false, "app"},
        {"app --file=%f", false, "app --file="},
        {"printf 100%%", false, "printf 100%"},
        {"a %% %f", false, "a %"},
        {"odd % here %", false, "odd % here %"},
        {"sh -c \"echo \\\"quoted\\\"\"", false, "sh -c \"echo \\\"quoted\\\"\""},
        {"htop", true, "x-terminal-emulator -e htop"},
        {"  vim %F  ", true, "x-terminal-emulator -e vim"},
        {"%F", true, ""},
        {"", false, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(desktopEntryCommand(c.exec, c.terminal), c.expected) << c.exec;
}

TEST_F(Entries, ParsesTheEntryGroupOnly) {
    // Surrounds one valid entry with things that must not leak into it: a name before the group, a
    // carriage return, blanks around an equals sign, three malformed lines, and an action group
    // that repeats Name, Exec and Icon. If later groups were read, the name would be "New window".
    put("first/applications/editor.desktop",
        "# comment\nName=Outside the group\n[Desktop Entry]\n"
        "Type = Application\r\nName=Editor\nName[de]=Bearbeiter\n"
        "Exec=editor --title=My\\sEditor\\tTab\\\\back %F\n"
        "Icon=/opt/editor/icon.png\nTerminal=true\nStartupWMClass=EdIt\nNoDisplay=true\n"
        "StartupNotify=false\n"
        "no equals sign\n=value without key\nName[=broken\n"
        "[Desktop Action new]\nName=New window\nExec=other\nIcon=other\n");
    DesktopEntries entries(directories, "C");
    auto entry = entries.findById("editor.desktop");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->id, "editor.desktop");
    EXPECT_EQ(entry->file, dir.file("first/applications/editor.desktop"));
    EXPECT_EQ(entry->name, "Editor");
    // Escapes are resolved while the file is read: \s becomes a blank, \t a tab and a doubled
    // backslash a single one. The field code stays in exec and is removed only by command(),
    // checked below.
    EXPECT_EQ(entry->exec, "editor --title=My Editor\tTab\\back %F");
    EXPECT_EQ(entry->icon, "/opt/editor/icon.png");
    EXPECT_EQ(entry->startupWMClass, "EdIt");
    EXPECT_TRUE(entry->terminal);
    EXPECT_TRUE(entry->noDisplay);
    // The value is optional, so a file that says false can be told from one that says nothing.
    EXPECT_EQ(entry->startupNotify, std::optional<bool>(false));
    EXPECT_EQ(entry->command(), "x-terminal-emulator -e editor --title=My Editor\tTab\\back");
    // The id works without its suffix too.
    EXPECT_TRUE(entries.findById("editor"));
}

TEST_F(Entries, NamesFollowTheLocale) {
    // There is no plain "pt" name, only "pt_BR", and both forms of "sr" exist with and without the
    // modifier, so each step of the fallback has a case that ends on it.
    put("first/applications/app.desktop",
        "[Desktop Entry]\nType=Application\nName=Plain\nName[sr]=Sr\nName[sr_YU]=SrYu\n"
        "Name[sr@Latn]=SrLatn\nName[sr_YU@Latn]=SrYuLatn\nName[de_DE]=DeDe\nName[de]=De\n"
        "Name[pt_BR]=PtBr\n");
    const struct {
        // The encoding is ignored, then the most specific name wins: language with country and
        // modifier, with country, with modifier, language alone, and last the plain name.
        // "sr_CS@Latn" finds no name for its country and falls to "sr@Latn". "pt_PT" gets the
        // plain name, because another country's variant is no substitute.
        const char *locale, *expected;
    } cases[] = {
        {"sr_YU.UTF-8@Latn", "SrYuLatn"}, {"sr_YU@Latn", "SrYuLatn"}, {"sr_YU", "SrYu"},
        {"sr_CS@Latn", "SrLatn"},         {"sr_CS", "Sr"},            {"sr", "Sr"},
        {"de_AT.UTF-8", "De"},            {"de_DE.UTF-8", "DeDe"},    {"pt_PT", "Plain"},
        {"pt", "Plain"},                  {"C", "Plain"},             {"POSIX", "Plain"},
        {"", "Plain"},                    {"fr_FR", "Plain"},
    };
    for (const auto &c : cases) {
        // The locale is given at construction, so each case needs its own object.
        DesktopEntries entries(directories, c.locale);
        auto entry = entries.findById("app.desktop");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.expected) << c.locale;
    }
}

// Starts with all three variables set and takes them away one by one, so each step shows the next
// in line. An empty LC_ALL counts as not set and lets LC_MESSAGES through.
TEST(MessagesLocale, PrecedenceOfTheVariables) {
    ScopedEnvironment environment;
    environment.set("LANG", "de_DE.UTF-8");
    environment.set("LC_MESSAGES", "fr_FR");
    environment.set("LC_ALL", "sr_YU@Latn");
    EXPECT_EQ(messagesLocale(), "sr_YU@Latn");
    environment.set("LC_ALL", "");
    EXPECT_EQ(messagesLocale(), "fr_FR");
    environment.unset("LC_MESSAGES");
    EXPECT_EQ(messagesLocale(), "de_DE.UTF-8");
    environment.unset("LANG");
    EXPECT_EQ(messagesLocale(), "");
}

TEST(ApplicationDirectories, FromTheEnvironment) {
    ScopedEnvironment environment;
    environment.set("HOME", "/h");
    environment.unset("XDG_DATA_HOME");
    environment.unset("XDG_DATA_DIRS");
    EXPECT_EQ(applicationDirectories(),
              (std::vector<std::string>{"/h/.local/share/applications",
                                        "/usr/local/share/applications", "/usr/share/applications"}));
    environment.set("XDG_DATA_HOME", "/d");
    // The list holds an empty part, a relative path and a trailing slash. The first two are
    // dropped, and "/y/" gives "/y/applications" without a double slash.
    environment.set("XDG_DATA_DIRS", "/x::relative:/y/");
    EXPECT_EQ(applicationDirectories(),
              (std::vector<std::string>{"/d/applications", "/x/applications", "/y/applications"}));
}

// The first directory that defines an id decides it, even when its entry is hidden or of another
// type and so yields nothing. Only a file that is no entry at all leaves the id to later
// directories.
TEST_F(Entries, IdsAndPrecedence) {
    put("home/applications/mine.desktop", application("Mine"));
    put("home/applications/shadowed.desktop", application("HomeVersion"));
    put("first/applications/shadowed.desktop", application("FirstVersion"));
    put("home/applications/removed.desktop", application("Removed", "Hidden=true\n"));
    put("second/applications/removed.desktop", application("RemovedLater"));
    put("home/applications/linked.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=x\n");
    put("first/applications/linked.desktop", application("LinkedApp"));
    // The path "kde4/sub/tool.desktop" and the flat file name in the second directory both give
    // the id "kde4-sub-tool.desktop", so the two compete like files of the same name.
    put("first/applications/kde4/sub/tool.desktop", application("Tool"));
    put("second/applications/kde4-sub-tool.desktop", application("ToolLater"));
    put("first/applications/not-an-entry.txt", application("Text"));
    put("first/applications/groupless.desktop", "Type=Application\nName=Groupless\n");
    put("second/applications/groupless.desktop", application("GrouplessLater"));
    DesktopEntries entries(directories, "C");
    EXPECT_EQ(entries.findById("mine.desktop")->name, "Mine");
    EXPECT_EQ(entries.findById("shadowed.desktop")->name, "HomeVersion");
    // Hidden hides the later one as well; so does an entry of another type.
    EXPECT_FALSE(entries.findById("removed.desktop"));
    EXPECT_FALSE(entries.findById("linked.desktop"));
    // Sub directories join the id with "-", and hide the same id later on.
    auto tool = entries.findById("kde4-sub-tool.desktop");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->name, "Tool");
    EXPECT_EQ(tool->file, dir.file("first/applications/kde4/sub/tool.desktop"));
    EXPECT_FALSE(entries.findById("not-an-entry.txt"));
    // A file without the entry group is no entry: the later one shows.
    EXPECT_EQ(entries.findById("groupless.desktop")->name, "GrouplessLater");
    std::vector<std::string> ids;
    // The whole list comes in order of id, with one entry for each. The removed and linked ids are
    // missing from it, not listed as empty.
    for (const DesktopEntry &entry : entries.entries())
        ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"groupless.desktop", "kde4-sub-tool.desktop",
                                             "mine.desktop", "shadowed.desktop"}));
}

TEST_F(Entries, MatchingWindows) {
    put("first/applications/org.xfce.mousepad.desktop", application("Mousepad"));
    put("first/applications/xterm.desktop", application("XTerm"));
    put("first/applications/uxterm.desktop", application("UXTerm", "StartupWMClass=UXTerm\n"));
    put("first/applications/firefox-esr.desktop",
        application("Firefox", "StartupWMClass=Firefox-esr\n"));
    put("first/applications/galculator.desktop", application("Calc", "NoDisplay=true\n"));
    put("first/applications/ghost.desktop", application("Ghost", "Hidden=true\nStartupWMClass=Ghost\n"));
    put("first/applications/b.tool.desktop", application("B"));
    put("first/applications/a.tool.desktop", application("A"));
    put("first/applications/Mixed.Case.desktop", application("Mixed"));
    DesktopEntries entries(directories, "C");
    const struct {
        // StartupWMClass is compared first, then the id, then the id's last part, all without
        // regard to case. The window "UXTerm" with instance "xterm" shows why the order matters:
        // its instance alone would lead to xterm.desktop. Two files end in "tool", and the one
        // whose id sorts first is taken, although it was written second.
        const char *className, *instance, *expected;
    } cases[] = {
        {"Mousepad", "mousepad", "org.xfce.mousepad.desktop"},  // last part of the id
        {"XTerm", "xterm", "xterm.desktop"},                      // the id
        {"UXTerm", "xterm", "uxterm.desktop"},                    // StartupWMClass first
        {"Firefox-esr", "Navigator", "firefox-esr.desktop"},
        {"Galculator", "galculator", "galculator.desktop"},       // NoDisplay still matches
        {"Ghost", "ghost", ""},                                   // hidden never matches
        {"Tool", "tool", "a.tool.desktop"},                       // the first id of several
        {"case", "", "Mixed.Case.desktop"},
        {"", "", ""},
        {"Unknown", "unknown", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(matched(entries, c.className, c.instance), c.expected)
            << c.className << " " << c.instance;
}

TEST_F(Entries, HostileFilesAreSkipped) {
    // A valid entry followed by 2 MiB of comment characters, so nothing but its size can rule it
    // out.
    put("first/applications/huge.desktop", application("Huge") + std::string(2 << 20, '#'));
    // Only the overlong line is dropped, not the file: the second Name line then supplies "Short".
    put("first/applications/longline.desktop",
        "[Desktop Entry]\nType=Application\nName=" + std::string(100000, 'x') +
            "\nName=Short\nExec=long\n");
    // The length is passed because the text starts with a zero byte, which would otherwise end it
    // at once. The group header lacks its closing bracket, so no group begins.
    put("first/applications/binary.desktop", std::string("\0\xff\n[Desktop Entry\n\x01=\x02\n", 22));
    put("first/applications/empty.desktop", "");
    fs::create_directories(dir.file("first/applications/directory.desktop"));
    // A FIFO, also behind a link whose name looks like an entry: opening it
    // must not wait for a writer.
    ASSERT_EQ(mkfifo(dir.file("first/applications/fifo.desktop").c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo.desktop", dir.file("first/applications/fifolink.desktop").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/target.desktop",
                      dir.file("first/applications/dangling.desktop").c_str()), 0);
    // Sub directories nest only so deep, and links to directories are not
    // followed, so a loop of them cannot run.
    std::string deep = "first/applications";
    // Twelve nested directories would give the id of twelve "d-" and "deep" that is looked up
    // below, and the lookup must fail.
    for (int i = 0; i < 12; ++i)
        deep += "/d";
    put(deep + "/deep.desktop", application("Deep"));
    ASSERT_EQ(symlink(".", dir.file("first/applications/loop").c_str()), 0);
    put("first/applications/good.desktop", application("Good"));
    DesktopEntries entries(directories, "C");
    EXPECT_FALSE(entries.findById("huge.desktop"));
    auto longline = entries.findById("longline.desktop");
    ASSERT_TRUE(longline);
    EXPECT_EQ(longline->name, "Short");
    for (const char *id : {"binary", "empty", "directory", "fifo", "fifolink", "dangling", "d-d-d-d-d-d-d-d-d-d-d-d-deep"})
        EXPECT_FALSE(entries.findById(id)) << id;
    EXPECT_TRUE(entries.findById("good"));
    EXPECT_FALSE(entries.findById("../first/applications/good"));
}

TEST_F(Entries, RevalidationFindsInstallsAndCostsAStatPerDirectory) {
    put("first/applications/old.desktop", application("Old"));
    put("first/applications/sub/nested.desktop", application("Nested"));
    settle();
    DesktopEntries entries(directories, "C");
    EXPECT_FALSE(entries.findById("new"));
    // The counter only grows, so the cost is the difference. With the times set back and nothing
    // changed, one check for each directory is enough, and no entry file is checked by itself.
    size_t before = FileScan::statCount();
    EXPECT_FALSE(entries.revalidate());
    // home, first, first/sub and second.
    EXPECT_EQ(FileScan::statCount() - before, 4u);

    // Installed: a new file, a replaced one (renamed over), a new sub
    // directory; then a removal.
    put("second/applications/new.desktop", application("New"));
    EXPECT_TRUE(entries.revalidate());
    EXPECT_EQ(entries.findById("new")->name, "New");
    // The new content is written under a name that is no entry and then renamed over the old file,
    // so the id never disappears in between.
    put("first/applications/.old.tmp", application("Replaced"));
    ASSERT_EQ(rename(dir.file("first/applications/.old.tmp").c_str(),
                     dir.file("first/applications/old.desktop").c_str()), 0);
    EXPECT_TRUE(entries.revalidate());
    EXPECT_EQ(entries.findById("old")->name, "Replaced");
    // The new directory sits inside "sub", so the change shows in a nested directory and not in
    // the top one.
    put("first/applications/sub/deeper/third.desktop", application("Third"));
    EXPECT_TRUE(entries.revalidate());
    EXPECT_EQ(entries.findById("sub-deeper-third")->name, "Third");
    // Removing one directory must drop the entries at both levels below it.
    fs::remove_all(dir.file("first/applications/sub"));
    EXPECT_TRUE(entries.revalidate());
    EXPECT_FALSE(entries.findById("sub-nested"));
    EXPECT_FALSE(entries.findById("sub-deeper-third"));
    // An earlier directory that appears later hides what it shadows.
    fs::remove_all(dir.file("home"));
    // The home directory held no entries, so losing it alters nothing that can be looked up, and
    // the answer is no change.
    EXPECT_FALSE(entries.revalidate());
    // Brings the home directory back with an id that the second directory already provides, and
    // the earlier directory takes over.
    put("home/applications/new.desktop", application("HomeNew"));
    EXPECT_TRUE(entries.revalidate());
    EXPECT_EQ(entries.findById("new")->name, "HomeNew");
    // A touch that changes nothing is no change.
    settle();
    // The result is ignored: this call only takes in the new times, so that the check below sees
    // nothing but the rewrite.
    entries.revalidate();
    put("home/applications/new.desktop", application("HomeNew"));
    settle();
    // The file was written anew with the same content, so its entry compares equal and no change
    // is reported.
    EXPECT_FALSE(entries.revalidate());
}

TEST_F(Entries, AChangeInTheClockTickOfAReadIsNotLost) {
    // File times move in coarse ticks: a file added or rewritten right after
    // it or its directory was read may leave their times as they were.
    put("first/applications/app.desktop", application("Zero"));
    DesktopEntries entries(directories, "C");
    // Every round adds a file and rewrites another right after a read, with no settle() in
    // between; repeating it gives the writes many chances to fall into the tick of that read.
    // Rounds 0 to 9 use names of equal length, so from round 1 to 9 the rewritten file keeps its
    // size as well, and neither size nor time need give the change away.
    for (int i = 0; i < 20; ++i) {
        std::string name = "Quick" + std::to_string(i);
        ASSERT_TRUE(entries.findById("app"));
        put("first/applications/" + name + ".desktop", application(name));
        put("first/applications/app.desktop", application(name));
        EXPECT_TRUE(entries.revalidate()) << name;
        EXPECT_TRUE(entries.findById(name)) << name;
        EXPECT_EQ(entries.findById("app")->name, name);
    }
}
