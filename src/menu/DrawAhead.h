// Pictures drawn before a menu asks for them: at the start, as windows appear, after a reload.
#pragma once

#include "wm/WindowQuery.h"

#include <vector>

namespace Rondure {

class MenuStore;

// Windows that appear together (a program's several, a session's start)
// wait this long for each other, so that one run draws their pictures.
constexpr double appearanceDelay = 0.05;

// Has the SVG pictures that these windows and, with `launchers`, the
// launchers of every menu of the store will show drawn in the background
// (SvgRenderer::drawLater, with `delay`), at the icon size of each scale the
// store has a map for: the lookups of an opening resolved,
// making nothing and asking the server nothing. Nothing without sources.
void drawAhead(MenuStore &store, const std::vector<WindowManager::WindowDetails> &windows, bool launchers,
               double delay = 0);

}  // namespace Rondure
