// The one table that maps configuration keywords to their handlers.
#include "config/Directives.h"

#include "base/Strings.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace Rondure {

namespace {

// Turns a configuration keyword into the function that handles its line, and holds the argument
// check and number readers that handlers share. The two tables are separate because their handlers
// differ in signature: those in the second write into a MenuOptions passed to them, so one handler
// serves both the main file and a menu block. Each lookup searches one table and returns null for
// a keyword it lacks, so null from one says nothing about the other. A failed check goes to
// settings.throwError with the line held in the LoadState.
const struct {
    const char *keyword;
    Directive handler;
} directives[] = {
    {"trigger", triggerDirective},
    {"ignore-mask", ignoreMaskDirective},
    {"button", buttonDirective},
    {"key", keyDirective},
    {"key-up", keyDirective},
    {"key-numbers", keyNumbersDirective},
    {"size", sizeDirective},
    {"width", widthDirective},
    {"height", heightDirective},
    {"focused", focusedDirective},
    {"unfocused", unfocusedDirective},
    {"start-radius", startRadiusDirective},
    {"centre", centreDirective},
    {"center", centreDirective},
    {"fitts", fittsDirective},
    {"zoom", zoomDirective},
    {"spin-step", spinStepDirective},
    {"title", titleDirective},
    {"font", fontDirective},
    {"cartouche", cartoucheDirective},
    {"hints", hintsDirective},
    {"outline", outlineDirective},
    {"scale", scaleDirective},
    {"compositing", compositingDirective},
    {"skip-taskbar", skipTaskbarDirective},
    {"path", pathDirective},
    {"icon-theme", iconThemeDirective},
    {"ignore-window", ignoreWindowDirective},
    {"alias", aliasDirective},
    {"preload", preloadDirective},
    {"active-indicator", activeIndicatorDirective},
    {"missing-icon", missingIconDirective},
    {"filler-icon", fillerIconDirective},
    {"minimum-number", minimumNumberDirective},
    {"menu", menuDirective},
};

const struct {
    const char *keyword;
    MenuOptionDirective handler;
} menuOptionDirectives[] = {
    {"order", orderDirective},
    {"release-activates", releaseActivatesDirective},
    {"windows", windowsDirective},
    {"group", groupDirective},
    {"marking", markingDirective},
    {"marking-fixed", markingFixedDirective},
    {"marking-delay", markingDelayDirective},
};

}  // namespace

Directive findDirective(const std::string &keyword) {
    for (const auto &entry : directives)
        if (keyword == entry.keyword)
            return entry.handler;
    return nullptr;
}

MenuOptionDirective findMenuOptionDirective(const std::string &keyword) {
    for (const auto &entry : menuOptionDirectives)
        if (keyword == entry.keyword)
            return entry.handler;
    return nullptr;
}

void need(bool ok, const char *message, Settings &settings, const Settings::LoadState &state) {
    // Handlers index `arguments` right after this call, so they count on throwError not returning.
    if (!ok)
        settings.throwError(message, state.line);
}

bool decimal(const std::string &text, long largest, long &value) {
    // Nine digits at most keep stol from overflowing even a 32-bit long. Leading zeros count too,
    // so "0000000001" is refused.
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    // `value` is written before the limit is tested: "300" with a limit of 255 returns false but
    // leaves 300 behind.
    value = std::stol(text);
    return value <= largest;
}

std::string wordInMessage(const std::string &word) {
    return word.empty() ? "\"\"" : printableWord(word);
}

int readInteger(const std::string &text) {
    // strtol stops at the first character that doesn't fit and saturates to the range of long; the
    // tests below narrow that to int. Where long has 64 bits, "3000000000" becomes 2147483647.
    long value = strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace Rondure
