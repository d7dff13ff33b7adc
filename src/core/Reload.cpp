// A reload as one step: the new configuration read and made whole beside the
// old one, and swapped in only when all of it worked.
#include "core/Reload.h"

#include "base/Failure.h"
#include "base/ReadableFile.h"
#include "config/IconSourceChecks.h"
#include "config/Settings.h"
#include "core/Application.h"
#include "core/ClosingTrigger.h"
#include "core/InstanceChannel.h"
#include "core/MenuWindow.h"
#include "core/TriggerGrabs.h"
#include "icons/IconSources.h"
#include "menu/DrawAhead.h"
#include "menu/MenuStore.h"
#include "wm/DesktopScale.h"

#include <X11/Xft/Xft.h>

#include <iostream>
#include <new>
#include <vector>

namespace Rondure {

const char *const reloadRequest = "reload\n";

namespace {

// Xft finds a stand-in for nearly any family, but a size it cannot use or a
// broken font setup would otherwise first show at the first title.
void openFont(Display *display, const Settings &settings) {
    XftFont *font = XftFontOpen(display, DefaultScreen(display), XFT_FAMILY, XftTypeString,
                                settings.font.family.c_str(), XFT_SIZE, XftTypeDouble,
                                settings.font.size, nullptr);
    if (!font)
        throw "cannot open font";
    XftFontClose(display, font);
}

}  // namespace

LoadedConfiguration loadConfiguration(Display *display, const std::string &file,
                                      std::shared_ptr<IconSources> sources) {
    LoadedConfiguration loaded;
    loaded.settings = std::make_unique<Settings>();
    loaded.settings->configurationFile = file;
    if (display)
        loaded.settings->load(display);
    else
        loaded.settings->read();
    noteMissingIconSources(*loaded.settings, *sources);
    loaded.menus = std::make_unique<MenuStore>(*loaded.settings, std::move(sources));
    loaded.menus->preload();
    if (display)
        openFont(display, *loaded.settings);
    return loaded;
}

void warnOfProblems(const Settings &settings, std::ostream &out) {
    for (const Settings::Problem &problem : settings.problems)
        out << "warning: " << problem.message() << '\n';
    out.flush();
}

std::string reloadFailure(const std::string &message, const std::string &file) {
    return message + "\n" + file + ": not reloaded, the old configuration stays in force";
}

bool Application::askRunningInstanceToReload(std::string &answer) {
    return askRunningInstance(reloadRequest, answer, reloadAnswerTimeout);
}

bool Application::reload() {
    LoadedConfiguration next;
    std::unique_ptr<MenuWindow> nextWindow;
    Settings *previous = settings;
    std::string failure;
    try {
        // Read to its end at the start, it would now pass for an empty file.
        const std::string &file = settings->configurationFile;
        if (isOpenPipe(file))
            throwMessage("cannot read configuration file !\n" + file + ": a pipe, read only once");
        // settings.ini has no watch: a reload reads it again.
        if (scale)
            iconSources->takeDesktopSettings(scale->xsettings().values());
        next = loadConfiguration(display, file, iconSources);
        // The factory reads the run's settings and menus: the new ones stand
        // there while the window is made, the old ones come back if it fails.
        settings = next.settings.get();
        menus.swap(next.menus);
        try {
            nextWindow = createWindow(this);
        } catch (...) {
            settings = previous;
            menus.swap(next.menus);
            throw;
        }
    } catch (const char *message) {
        failure = reloadFailure(message, settings->configurationFile);
    } catch (const std::bad_alloc &) {
        failure = reloadFailure("out of memory", settings->configurationFile);
    }
    std::vector<InstanceChannel::Reply> askers;
    askers.swap(reloadReplies);
    if (!failure.empty()) {
        std::cerr << failure << '\n';
        for (InstanceChannel::Reply &reply : askers)
            reply.fail(failure);
        return false;
    }

    // The old window and grabs still name the old configuration; they go
    // before it does.
    window = std::move(nextWindow);
    closing->disarm();
    grabs->ungrab();
    grabs = std::make_unique<TriggerGrabs>(display, *settings);
    grabTriggers();
    next.menus.reset();
    ownedSettings = std::move(next.settings);
    // Launchers the file names anew are drawn before the next opening.
    prepareScales();
    drawAhead(*menus, {}, true);
    warnOfProblems(*settings, std::cerr);
    for (InstanceChannel::Reply &reply : askers)
        reply.succeed();
    return true;
}

}  // namespace Rondure
