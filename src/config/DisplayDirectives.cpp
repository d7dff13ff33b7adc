// Directives for the window size, the ring's look and motion, the title,
// the digit hints and the window outline, compositing and the windows left
// out of window menus.
#include "config/Directives.h"

#include "wm/DesktopScale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace Rondure {

namespace {

// Reals follow the strtod rule, but "nan" and "inf" count as no number: the
// geometry would turn them into undefined integer conversions.
double readReal(const std::string &text) {
    // Only a leading number is needed: "1.5x" gives 1.5 and "x" gives 0. An overflow such as
    // "1e999" comes back from strtod as infinity and so ends as 0 as well.
    double value = strtod(text.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace

void sizeDirective(Settings &settings, const Settings::Arguments &arguments,
                   Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to size directive", settings, state);
    // One number sets both sides. Lines apply in the order they are handled, so a width or height
    // line after this one changes its own side only, while a later size line replaces both.
    settings.width = settings.height = readInteger(arguments[1]);
}

void widthDirective(Settings &settings, const Settings::Arguments &arguments,
                    Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to width directive", settings, state);
    settings.width = readInteger(arguments[1]);
}

void heightDirective(Settings &settings, const Settings::Arguments &arguments,
                     Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to height directive", settings, state);
    settings.height = readInteger(arguments[1]);
}

void focusedDirective(Settings &settings, const Settings::Arguments &arguments,
                      Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to focused directive", settings, state);
    // The value wraps instead of stopping at the top: 255 stays 255, 256 becomes 0 and 300 becomes
    // 44.
    settings.focusedAlpha = readInteger(arguments[1]) % 256;
}

void unfocusedDirective(Settings &settings, const Settings::Arguments &arguments,
                        Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to unfocused directive", settings,
         state);
    // Wraps like the focused value but is stored apart from it; setting one leaves the other as it
    // was.
    settings.unfocusedAlpha = readInteger(arguments[1]) % 256;
}

void startRadiusDirective(Settings &settings, const Settings::Arguments &arguments,
                          Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to start-radius directive", settings,
         state);
    double radius = readReal(arguments[1]);
    // A radius outside 0.1 to 1.0 becomes 1.0, not the nearer limit: 0.05 and 1.5 both give 1.0.
    // Text that is no number reads as 0.0 and so gives 1.0 too.
    settings.startRadius = radius > 1.0 || radius < 0.1 ? 1.0 : radius;
}

void centreDirective(Settings &settings, const Settings::Arguments &arguments,
                     Settings::LoadState &state) {
    // One message for both spellings.
    need(count(arguments) >= 1, "insufficient arguments to center directive", settings, state);
    // The words are matched with their capitals, so "ignore" is refused. A refused word leaves the
    // earlier action in place.
    const std::string &word = arguments[1];
    if (word == "Ignore")
        settings.centreAction = Settings::CentreAction::Ignore;
    else if (word == "NearestIcon")
        settings.centreAction = Settings::CentreAction::NearestIcon;
    else if (word == "Disappear")
        settings.centreAction = Settings::CentreAction::Disappear;
    else
        settings.throwError("invalid off-limits action", state.line);
}

void fittsDirective(Settings &settings, const Settings::Arguments &arguments,
                    Settings::LoadState &state) {
    // Exactly one argument is accepted, so a surplus word also stops the load, with the same
    // message. The size, width and height directives ignore surplus words instead.
    need(count(arguments) == 1, "insufficient arguments to fitts directive", settings, state);
    // The switch is a number: any value but 0 turns it on, -1 included. A word such as "yes" reads
    // as 0 and turns it off.
    settings.fitts = readInteger(arguments[1]) != 0;
}

void zoomDirective(Settings &settings, const Settings::Arguments &arguments,
                   Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to zoom directive", settings, state);
    // Text that is no number stores 0.0, since readReal reports no error.
    settings.zoom = readReal(arguments[1]);
}

void spinStepDirective(Settings &settings, const Settings::Arguments &arguments,
                       Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to spin-step directive", settings,
         state);
    settings.spinStep = readReal(arguments[1]);
}

void titleDirective(Settings &settings, const Settings::Arguments &arguments,
                    Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to title directive", settings, state);
    settings.showTitle = readInteger(arguments[1]) != 0;
}

void fontDirective(Settings &settings, const Settings::Arguments &arguments,
                   Settings::LoadState &state) {
    need(count(arguments) == 2 || count(arguments) == 3,
         "insufficient arguments to font directive", settings, state);
    // Family and size stay set when the colour turns out bad.
    settings.font.family = arguments[1];
    // The size may have a fraction, which readReal keeps: "10.5" stays 10.5.
    settings.font.size = readReal(arguments[2]);
    // Without a third argument the colour set before this line stays, so a later font line can
    // change the family and size alone.
    if (count(arguments) == 3)
        settings.font.color = Text::Color(arguments[3]);
}

void cartoucheDirective(Settings &settings, const Settings::Arguments &arguments,
                        Settings::LoadState &state) {
    need(count(arguments) >= 1 && count(arguments) <= 3,
         "insufficient arguments to cartouche directive", settings, state);
    // In long, so that the saturated minimum has an absolute value too.
    long radius = std::min(std::labs(static_cast<long>(readInteger(arguments[1]))), long(INT_MAX));
    // Clearing the lowest bit rounds the radius down to an even number: 7 and -7 both give 6, and
    // 1 gives 0. With a 64-bit long, the saturated minimum has the absolute value 2147483648, is
    // cut to 2147483647 above and ends as 2147483646.
    settings.cartoucheRadius = static_cast<int>(radius & ~1L);
    // Alpha and colour are optional from the right: a colour can be given only together with an
    // alpha. What the line leaves out keeps its earlier value.
    if (count(arguments) >= 2)
        settings.cartoucheAlpha = readInteger(arguments[2]) % 256;
    // Unlike the font and outline colours, this one is stored as the packed number from getArgb,
    // not as a Text::Color.
    if (count(arguments) == 3)
        settings.cartoucheColor = Text::Color(arguments[3]).getArgb();
}

void compositingDirective(Settings &settings, const Settings::Arguments &arguments,
                          Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to compositing directive", settings,
         state);
    settings.compositing = readInteger(arguments[1]) != 0;
}

void hintsDirective(Settings &settings, const Settings::Arguments &arguments,
                    Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to hints directive", settings, state);
    settings.hints = readInteger(arguments[1]) != 0;
}

void outlineDirective(Settings &settings, const Settings::Arguments &arguments,
                      Settings::LoadState &state) {
    need(count(arguments) == 1 || count(arguments) == 2,
         "insufficient arguments to outline directive", settings, state);
    // The switch is stored before the colour is read, and a line with one argument keeps the
    // earlier colour.
    settings.outline = readInteger(arguments[1]) != 0;
    if (count(arguments) == 2)
        settings.outlineColor = Text::Color(arguments[2]);
}

void scaleDirective(Settings &settings, const Settings::Arguments &arguments,
                    Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to scale directive", settings, state);
    const std::string &word = arguments[1];
    // The two named modes return before any number is read and leave scaleFactor as it was; only
    // the fixed mode sets it here.
    if (word == "auto") {
        settings.scaleMode = Settings::ScaleMode::Auto;
        return;
    }
    if (word == "per-monitor") {
        settings.scaleMode = Settings::ScaleMode::PerMonitor;
        return;
    }
    // The whole word a number: "2x" or "1,5" is a typo, not 2 or 1.
    char *end = nullptr;
    // An empty word never reaches strtod, so `end` stays null for it.
    const double factor = word.empty() ? 0.0 : strtod(word.c_str(), &end);
    // The order matters: the empty test comes first so that a null `end` is never read. The test
    // for a finite number is needed for "nan", which compares false with both limits and would
    // otherwise pass them.
    if (word.empty() || *end != '\0' || !std::isfinite(factor) || factor < DesktopScale::smallest ||
        factor > DesktopScale::largest)
        settings.throwError("invalid scale", state.line);
    // Mode and factor change together, and only after the whole word has passed, so a refused
    // scale leaves neither half set. The limits are tested on the number as written, before
    // rounding.
    settings.scaleMode = Settings::ScaleMode::Fixed;
    settings.scaleFactor = DesktopScale::rounded(factor);
}

void skipTaskbarDirective(Settings &settings, const Settings::Arguments &arguments,
                          Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to skip-taskbar directive", settings,
         state);
    settings.skipTaskbar = readInteger(arguments[1]) != 0;
}

}  // namespace Rondure
