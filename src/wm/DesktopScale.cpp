// The desktop's scale factor from Xft.dpi, XSETTINGS, GDK_SCALE or a monitor's millimetres.
#include "wm/DesktopScale.h"

#include "base/Strings.h"
#include "wm/Monitors.h"
#include "wm/XConnection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Rondure {

namespace {

constexpr double referenceDpi = 96.0;
constexpr double millimetresPerInch = 25.4;
// xrdb's property of a large desktop stays well under this.
constexpr long maxResourceBytes = 1 << 20;

// A positive finite number that takes all of `text` but trailing blanks.
std::optional<double> positiveNumber(std::string_view text) {
    // strtod needs a terminated string, which a view does not promise.
    const std::string copy(trimBlanks(text));
    if (copy.empty())
        return std::nullopt;
    char *end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // Text left after the number, as in "96dpi", refuses the whole value; the finite check also
    // drops "inf", "nan" and numbers too large for a double.
    if (*end != '\0' || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

}  // namespace

DesktopScale::DesktopScale(Display *display_, const Monitors *monitors_)
    : display(display_), monitors(monitors_),
      resourceManager(WindowManager::getAtom(display_, "RESOURCE_MANAGER")), settings(display_) {}

void DesktopScale::watch() {
    settings.watch();
    // The property may have changed before its events were selected, so a value read earlier is
    // not relied on.
    resourcesStale = true;
}

bool DesktopScale::handle(const XEvent &event) {
    if (event.type == PropertyNotify && event.xproperty.atom == resourceManager &&
        event.xproperty.window == DefaultRootWindow(display)) {
        // Only marks the value; desktop() reads it when next asked, so a burst of changes costs
        // one read.
        resourcesStale = true;
        return true;
    }
    return settings.handle(event);
}

std::optional<double> DesktopScale::resourceDpi(const std::string &resources) {
    std::optional<double> found;
    size_t start = 0;
    while (start < resources.size()) {
        size_t end = resources.find('\n', start);
        if (end == std::string::npos)
            end = resources.size();
        std::string_view line = trimBlanks(std::string_view(resources).substr(start, end - start));
        // After a last line without a newline this lies beyond the end, which stops the loop.
        start = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || trimBlanks(line.substr(0, colon)) != "Xft.dpi")
            continue;
        // The last line wins, as the resource database has it.
        found = positiveNumber(line.substr(colon + 1));
    }
    return found;
}

std::optional<double> DesktopScale::environmentScale(const char *value) {
    if (!value)
        return std::nullopt;
    std::optional<double> number = positiveNumber(value);
    // A fraction such as 1.5 is refused, not rounded.
    if (!number || *number != std::floor(*number))
        return std::nullopt;
    return number;
}

double DesktopScale::rounded(double factor) {
    if (!std::isfinite(factor))
        return 1.0;
    // Counts in quarters: 110 dpi is a factor of 1.146, or 4.58 quarters, which rounds to 5 and
    // gives 1.25. Clamping first bounds the product; clamping again holds the limits even if they
    // stop being whole quarters.
    const double steps = std::round(std::clamp(factor, smallest, largest) * 4) / 4;
    return std::clamp(steps, smallest, largest);
}

std::optional<double> DesktopScale::readResourceDpi() {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    std::optional<double> dpi;
    // The length is asked in units of 32 bits, hence the division by 4. With format 8, `items`
    // counts bytes.
    if (XGetWindowProperty(display, DefaultRootWindow(display), resourceManager, 0,
                           maxResourceBytes / 4, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        data && format == 8)
        dpi = resourceDpi(std::string(reinterpret_cast<const char *>(data), items));
    // Outside the condition above, since a property of another format also comes with data to
    // free.
    if (data)
        XFree(data);
    return dpi;
}

double DesktopScale::desktop() {
    if (resourcesStale) {
        // A missing or unusable property is remembered as well, and is not asked for again until
        // an event marks it stale.
        resourcesStale = false;
        resourcesDpi = readResourceDpi();
    }
    if (resourcesDpi)
        return rounded(*resourcesDpi / referenceDpi);
    // 147456 stands for 144 dpi and gives 1.5; zero or less falls through to the environment.
    if (std::optional<int32_t> dpi = settings.values().integer("Xft/DPI"); dpi && *dpi > 0)
        return rounded(*dpi / 1024.0 / referenceDpi);
    if (std::optional<double> scale = environmentScale(std::getenv("GDK_SCALE")))
        return rounded(*scale);
    return 1.0;
}

double DesktopScale::monitor(std::size_t index) {
    // No monitors or an index past the list counts as an unknown density, so the index is never
    // used unchecked.
    const double density = monitors && index < monitors->list().size() ? monitors->density(index) : 0;
    if (density <= 0)
        return desktop();
    // 3840 pixels over 600 mm are 6.4 per millimetre, about 162.6 dpi or a factor of 1.69, rounded
    // to 1.75.
    return rounded(density * millimetresPerInch / referenceDpi);
}

}  // namespace Rondure
