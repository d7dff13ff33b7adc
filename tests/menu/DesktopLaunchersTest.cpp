// Launchers made from desktop entries: the title in the user's language, the
// entry's command or the configuration's own, and what happens without one.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "icons/IconSources.h"
#include "menu/MenuItem.h"
#include "menu/MenuStore.h"

#include "IconFixture.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <memory>
#include <vector>

using namespace Rondure;
using namespace RondureTest;

namespace {

// Writes three desktop entries into a temporary directory before a test body runs. A test passes
// its configuration to items() and compares the launchers that come back with those entries.
class DesktopLaunchers : public ::testing::Test {
protected:
    DesktopLaunchers() {
        writeDesktopEntry(dir.file("applications/org.example.Notes.desktop"),
                          {{"Name", "Notes"}, {"Name[de]", "Notizen"}, {"Name[de_CH]", "Notize"},
                           {"Icon", "notes"}, {"Exec", "notes --new-window %U"}});
        // In an Exec line "%%" stands for one percent sign, so this command is expected as "top -d
        // %1", run inside a terminal because of the Terminal key.
        writeDesktopEntry(dir.file("applications/top.desktop"),
                          {{"Name", "Top"}, {"Exec", "top -d %%1"}, {"Terminal", "true"}});
        // The path below "applications" forms the id with dashes for slashes, so the tests call
        // this one kde-hidden.desktop.
        writeDesktopEntry(dir.file("applications/kde/hidden.desktop"), {{"Name", "Gone"}, {"Hidden", "true"}});
    }
    // The items of the default menu of this configuration.
    std::vector<MenuItem *> items(const std::string &content, const std::string &language) {
        // The language must be set before the store is built further down, since the titles are
        // checked right after that.
        environment.set("LC_ALL", language);
        settings.configurationFile = dir.write("rondurerc", content);
        settings.read();
        auto sources = std::make_shared<IconSources>(nullptr, std::vector<std::string>{},
                                                     std::vector<std::string>{dir.file("applications")}, "", "");
        // A second call replaces the store, so a list from an earlier call must not be used after
        // it.
        store = std::make_unique<MenuStore>(settings, sources);
        const MenuItems &list = store->menus.at("");
        return std::vector<MenuItem *>(list.begin(), list.end());
    }

    TempDir dir;
    ScopedEnvironment environment;
    Settings settings;
    std::unique_ptr<MenuStore> store;
};

}  // namespace

TEST_F(DesktopLaunchers, TitleAndCommandComeFromTheEntryUnlessTheConfigurationSaysOtherwise) {
    // de_CH finds its own Name; de_AT has none and falls back to Name[de]; "C" and the empty
    // language take the plain Name.
    const struct {
        const char *language;
        const char *title;
    } languages[] = {{"de_CH.UTF-8", "Notize"}, {"de_AT", "Notizen"}, {"C", "Notes"}, {"", "Notes"}};
    for (const auto &language : languages) {
        SCOPED_TRACE(language.language);
        auto list = items("menu\nicon org.example.Notes.desktop\nicon top.desktop\n"
                          "icon org.example.Notes.desktop \"notes --quiet\"\nicon kde-hidden.desktop\n"
                          "icon missing.desktop\nmenu sub.desktop\nend\nend\n",
                          language.language);
        ASSERT_EQ(list.size(), 6u);
        EXPECT_EQ(list[0]->title, language.title);
        // The "%U" of the entry is dropped, as no files or addresses are passed.
        EXPECT_EQ(list[0]->command, "notes --new-window");
        EXPECT_EQ(list[1]->title, "Top");
        EXPECT_EQ(list[1]->command, "x-terminal-emulator -e top -d %1");
        EXPECT_EQ(list[2]->command, "notes --quiet");
        // An entry that is hidden or not installed: its id, and nothing to run.
        for (MenuItem *absent : {list[3], list[4]}) {
            EXPECT_EQ(absent->title, absent->desktopEntry);
            EXPECT_EQ(absent->command, "");
        }
        // A sub menu is the configuration's, whatever its name.
        EXPECT_EQ(list[5]->title, "sub.desktop");
        EXPECT_EQ(list[5]->command, ":/sub.desktop");
        EXPECT_EQ(list[5]->desktopEntry, "");
    }
}

TEST_F(DesktopLaunchers, AnEntryInstalledLaterGivesItsTitleAtTheNextRefresh) {
    // No such entry exists yet, so the title is the bare id.
    auto list = items("menu\nicon later.desktop\nend\n", "C");
    EXPECT_EQ(list[0]->title, "later.desktop");
    writeDesktopEntry(dir.file("applications/later.desktop"), {{"Name", "Later"}, {"Exec", "later"}});
    // An opening finds the change and refreshes the launchers.
    EXPECT_TRUE(store->iconMap.revalidate());
    store->refreshLaunchers();
    // The list was taken before the refresh: launchers are updated in place, and pointers to them
    // stay good.
    EXPECT_EQ(list[0]->title, "Later");
    EXPECT_EQ(list[0]->command, "later");
}

TEST_F(DesktopLaunchers, WithoutSourcesTheNameIsAPlainName) {
    settings.configurationFile = dir.write("rondurerc", "menu\nicon top.desktop\nend\n");
    settings.read();
    // Built without icon sources, so top.desktop is not looked up although the fixture wrote it.
    MenuStore plain(settings);
    MenuItem *item = plain.menus.at("").front();
    EXPECT_EQ(item->title, "top.desktop");
    EXPECT_EQ(item->command, "top.desktop");
}
