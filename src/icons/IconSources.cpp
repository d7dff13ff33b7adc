// The themes, desktop entries and SVG renderer that every configuration shares.
#include "icons/IconSources.h"

#include "icons/IconThemeName.h"

namespace Rondure {

namespace {

// The icon map keeps what it shows; the renderer's own memory only bridges
// one opening's batch, or what was drawn ahead, and the lookups after it;
// the disk cache the rest.
constexpr std::size_t rendererMemory = 1u << 20;

}  // namespace

IconSources::IconSources(Display *display_)
    : IconSources(display_, iconBaseDirectories(), applicationDirectories(), SvgRenderer::findProgram(),
                  PixelCache::defaultDirectory()) {}

IconSources::IconSources(Display *display_, std::vector<std::string> themeBases,
                         std::vector<std::string> applicationDirectories_, const std::string &svgProgram,
                         const std::string &cacheDirectory)
    : display(display_), bases(std::move(themeBases)), applications(std::move(applicationDirectories_)),
      renderer(svgProgram, cacheDirectory) {
    renderer.setMemoryBudget(rendererMemory);
    // The disk cache serves later starts: it is written once a frame is shown.
    renderer.setDeferredStores(true);
}

IconSources::~IconSources() = default;

IconTheme &IconSources::theme(const std::string &configured) {
    const std::string &name = configured.empty() ? desktopTheme() : configured;
    std::unique_ptr<IconTheme> &slot = themes[name];
    if (!slot)
        slot = std::make_unique<IconTheme>(name, bases);
    return *slot;
}

std::string IconSources::installedSpelling(const std::string &name) const {
    return installedThemeSpelling(name, bases);
}

const std::string &IconSources::desktopTheme() {
    if (!desktopName)
        desktopName = desktopIconTheme(display, bases);
    return *desktopName;
}

void IconSources::takeDesktopSettings(const XSettingsValues &settings) {
    std::string now = desktopIconTheme(xsettingsIconTheme(settings), bases);
    // The themes of the old name stay: maps still point to them until they
    // next revalidate.
    if (desktopName && *desktopName != now)
        ++changes;
    desktopName = std::move(now);
}

bool IconSources::revalidate() {
    const bool installed = applications.revalidate();
    bool changed = installed;
    for (auto &theme : themes)
        if (theme.second->revalidate(installed))
            changed = true;
    if (changed)
        ++changes;
    return changed;
}

}  // namespace Rondure
