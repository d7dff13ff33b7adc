// The icon theme and desktop entries a configuration names but nothing installed holds.
#pragma once

namespace Rondure {

class IconSources;
class Settings;

// Problems of the reading (Settings::noteProblem): "icon theme NAME is not
// installed" for the icon-theme line, with "(Name is)" when a theme differs
// from it in case only, and "no desktop entry ID" for each launcher of a
// desktop entry that no applications directory holds. Reads the disk only.
void noteMissingIconSources(Settings &settings, IconSources &sources);

}  // namespace Rondure
