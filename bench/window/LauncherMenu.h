// The menu the daemon benchmarks open, twelve launchers and the open windows,
// and a daemon of it made ready to measure.
#pragma once

#include "DesktopScenario.h"

#include "../../tests/e2e/Daemon.h"

#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>

// The configuration of `triggers`, then `extra` header lines, and a menu of
// twelve launchers with 48-pixel icons (written into `dir`) and the open
// windows. A key binding, as in most configurations, makes the menu grab the
// keyboard and the pointer.
inline std::string launcherMenu(const RondureTest::TempDir &dir, const std::string &triggers,
                                const std::string &extra = "") {
    std::string icons = dir.path() + "/icons/";
    mkdir(icons.c_str(), 0755);
    std::string lines;
    for (int i = 0; i < Scenario::launcherCount; ++i) {
        std::string name = Scenario::launcherName(i);
        RondureTest::writeIcon(icons + name + ".png", 48, 0xff000000u | (0x0b1d2fu * unsigned(i + 1)));
        lines += "icon " + name + " true\n";
    }
    return "path " + icons + "\n" + triggers + "key Escape Disappear\n" + extra + "menu\n" + lines +
           "*\nend\n";
}

// A daemon ready to measure: what its start draws ahead in the background is
// not an opening's cost. `binary` empty: the rondure of this build.
inline std::unique_ptr<RondureTest::Daemon> settledDaemon(const RondureTest::XServer &server,
                                                          const RondureTest::TempDir &dir,
                                                          const std::string &content,
                                                          const std::string &binary = "") {
    auto daemon = std::make_unique<RondureTest::Daemon>(
        server, dir, content, std::map<std::string, std::string>{}, binary);
    RondureTest::waitFor([&] { return daemon->settled(); }, 10.0, 200);
    Scenario::restsFor(daemon->pid(), 0.3);
    return daemon;
}
