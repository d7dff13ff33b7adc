// Which key triggers open a menu that acts when their modifiers are let go.
#pragma once

namespace Rondure {

class Settings;
struct Trigger;

// With a release-activates action, the modifier bits of a key trigger that
// names modifiers, as its line names them (without the ignored modifiers of
// a copy); 0 for every other trigger.
unsigned int releaseModifiers(const Settings &settings, const Trigger &trigger);

}  // namespace Rondure
