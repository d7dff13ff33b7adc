// How much larger than at 96 dpi the desktop wants things drawn: from its
// resources, its XSETTINGS manager, the environment or a monitor's size.
#pragma once

#include "wm/XSettings.h"

#include <X11/Xlib.h>

#include <cstddef>
#include <optional>
#include <string>

namespace Rondure {

class Monitors;

// Reads only after an event told of a change: asking at each opening costs
// nothing while the desktop stays as it is.
class DesktopScale {
public:
    // The factors the daemon draws at: steps of a quarter, from half to four.
    static constexpr double smallest = 0.5;
    static constexpr double largest = 4.0;

    // `monitors` (may be null: the desktop's factor everywhere) must outlive it.
    DesktopScale(Display *display, const Monitors *monitors);
    virtual ~DesktopScale() = default;
    DesktopScale(const DesktopScale &) = delete;
    DesktopScale &operator=(const DesktopScale &) = delete;

    // The root window's property changes and StructureNotify must be
    // selected by their owner (the window model, the monitors); this
    // follows the XSETTINGS manager.
    void watch();
    // True when `event` tells of a new Xft.dpi or new XSETTINGS.
    bool handle(const XEvent &event);

    // Xft.dpi of the root's resources / 96, else XSETTINGS Xft/DPI (in
    // 1024ths) / 96, else GDK_SCALE, else 1; rounded.
    double desktop();
    // The density of monitor `index` against 96 dpi, rounded; the
    // desktop's factor where the monitor tells no size.
    double monitor(std::size_t index);

    // To the nearest quarter, within smallest and largest; 1 for what is
    // no number.
    static double rounded(double factor);
    // The value of the last "Xft.dpi" line of resources as xrdb writes them
    // ("Xft.dpi:\t192"); nothing when none holds a positive number.
    static std::optional<double> resourceDpi(const std::string &resources);
    // GDK_SCALE's value: a positive integer, else nothing.
    static std::optional<double> environmentScale(const char *value);

    XSettingsWatch &xsettings() { return settings; }

private:
    std::optional<double> readResourceDpi();

    Display *display;
    const Monitors *monitors;
    Atom resourceManager;
    XSettingsWatch settings;
    bool resourcesStale = true;
    std::optional<double> resourcesDpi;
};

}  // namespace Rondure
