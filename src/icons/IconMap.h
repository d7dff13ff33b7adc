// Finds the icon of a launcher or a window: icon directories, aliases by
// name, window class and title pattern, and the missing and filler images.
#pragma once

#include "icons/Icon.h"
#include "icons/IconRules.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Rondure {

class ArgbSurface;

// "*" matches any run of characters, "?" one character. There is no
// backtracking: a "*" jumps to the last occurrence of the literal segment
// after it. Without caseSensitive only A-Z and a-z are folded.
bool wildcardMatch(const char *subject, const char *pattern, bool caseSensitive);

// The rules of one configuration with the icons made by them so far.
class IconMap : public IconRules {
public:
    IconMap() = default;
    explicit IconMap(const IconRules &rules) : IconRules(rules) {}
    ~IconMap() override;
    IconMap(const IconMap &) = delete;
    IconMap &operator=(const IconMap &) = delete;

    // Drops directories, aliases and every icon; keeps the two file names.
    virtual void clear();

    // The lookups return an icon owned by the map, or null when there is no
    // icon file. A file that cannot be decoded throws the PNG message, unless
    // the map is tolerant (below).
    virtual Icon *getIconByName(const std::string &name);
    virtual Icon *getIconByClass(const std::string &windowClass);
    // The first matching pattern in byte order decides, even when its icon
    // cannot be found.
    virtual Icon *getIconByTitle(const std::string &title);
    // A new icon of the missing image, recorded under `name`.
    virtual Icon *getMissingIcon(const std::string &name);
    // A new icon of the filler image, recorded under "".
    virtual Icon *getFillerIcon();
    virtual Icon *loadIcon(std::string name);
    // Records a new icon under `name`. An icon it replaces stays valid until
    // releaseReplacedIcons finds no item showing it, or freeIcons.
    virtual Icon *createIcon(const ArgbSurface &surface, const std::string &name);
    virtual void freeIcons();

    // While a menu is shown a broken image must not end the daemon: when
    // tolerant, a file that cannot be decoded is named once on standard error
    // and from then on treated as absent (the built-in image stands in for a
    // broken missing-icon file, a transparent pixel for the filler file).
    void setTolerant(bool on) { tolerant = on; }
    bool isTolerant() const { return tolerant; }
    // Destroys the replaced icons that are not in `inUse`.
    void releaseReplacedIcons(const std::set<const Icon *> &inUse);
    // Icons alive in the map, recorded and replaced ones together.
    size_t iconCount() const { return icons.size() + replaced.size(); }

    std::map<std::string, Icon *> icons;
    ArgbSurface *missingSurface = nullptr;
    ArgbSurface *fillerSurface = nullptr;

private:
    // Decodes `file`; when tolerant, a failure is reported and gives null.
    ArgbSurface *decode(const std::string &file);

    bool tolerant = false;
    std::vector<Icon *> replaced;
    std::set<std::string> brokenFiles;
};

}  // namespace Rondure
