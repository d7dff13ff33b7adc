// Keyboards as plain data, so that modifier words resolve without a server.
#pragma once

#include "wm/ModMask.h"

#include <string>
#include <vector>

namespace RondureTest {

// Key names held by each modifier, Shift first and Mod5 last.
using ModifierLayout = std::vector<std::vector<std::string>>;

// The mapping of a keyboard with these keys on these modifiers; every name
// gets a key code of its own, and watched keys not named are absent.
Rondure::ModifierMapping keyboardOf(const ModifierLayout &layout);

// The modifiers of Xvfb's default keyboard: Alt and Meta on Mod1, Num Lock on
// Mod2, Super and Hyper on Mod4, ISO_Level3_Shift on Mod5, Caps Lock on Lock.
Rondure::ModifierMapping usualKeyboard();

}  // namespace RondureTest
