// Where icons come from, as the configuration says: icon directories, the
// aliases by name, window class and title pattern, the theme and the stand-by
// images.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace Rondure {

// Plain data; reading a configuration fills it, and the menus hand it to
// their IconMap.
class IconRules {
public:
    IconRules() = default;
    virtual ~IconRules() = default;
    IconRules(const IconRules &) = default;
    IconRules &operator=(const IconRules &) = default;

    // Each directory must end with "/"; the "path" directive sees to that.
    virtual void addPath(const std::string &directory) { paths.push_back(directory); }
    virtual std::vector<std::string> &getPaths() { return paths; }
    const std::vector<std::string> &getPaths() const { return paths; }
    virtual void setMissingIconFile(const std::string &file) { missingIconFile = file; }
    virtual const std::string &getMissingIconFile() const { return missingIconFile; }
    virtual void setFillerIconFile(const std::string &file) { fillerIconFile = file; }
    virtual const std::string &getFillerIconFile() const { return fillerIconFile; }
    // Later entries for the same key replace earlier ones.
    virtual void addNameAlias(const std::string &name, const std::string &iconName) {
        nameAliases[name] = iconName;
    }
    virtual void addClassAlias(const std::string &windowClass, const std::string &iconName) {
        classAliases[windowClass] = iconName;
    }
    virtual void addTitleAlias(const std::string &titlePattern, const std::string &iconName) {
        titleAliases[titlePattern] = iconName;
    }
    // Drops directories, aliases and the theme; keeps the two file names.
    void clearRules() {
        paths.clear();
        iconTheme.clear();
        nameAliases.clear();
        classAliases.clear();
        titleAliases.clear();
    }

    std::vector<std::string> paths;
    std::map<std::string, std::string> nameAliases;
    std::map<std::string, std::string> classAliases;
    std::map<std::string, std::string> titleAliases;
    std::string missingIconFile;
    std::string fillerIconFile;
    // The icon theme as the configuration names it; "" is the desktop's.
    std::string iconTheme;
};

}  // namespace Rondure
