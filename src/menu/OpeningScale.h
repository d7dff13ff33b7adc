// The scale factor an opening draws at: the file's, the desktop's or the
// pointer's monitor's, as the configuration chooses.
#pragma once

#include <cstddef>
#include <vector>

namespace Rondure {

class DesktopScale;
class Monitors;
class Settings;

// For an opening on monitor `monitorIndex`; `scale` null: the desktop is
// not asked (1 unless the file fixes it).
double openingFactor(const Settings &settings, DesktopScale *scale, std::size_t monitorIndex);
// What openings on each monitor would take now, each factor once, in the
// order of the monitors; `monitors` null: the first monitor's.
std::vector<double> factorsInUse(const Settings &settings, DesktopScale *scale,
                                 const Monitors *monitors);

}  // namespace Rondure
