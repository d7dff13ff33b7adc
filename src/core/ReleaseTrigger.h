// Which key triggers open a menu that acts when their modifiers are let go, or strokes while they are held.
#pragma once

namespace Rondure {

class Settings;
struct Trigger;

// With a release-activates action, the modifier bits of a key trigger that
// names modifiers, as its line names them (without the ignored modifiers of
// a copy); 0 for every other trigger.
unsigned int releaseModifiers(const Settings &settings, const Trigger &trigger);
// The same bits where the menu watches them while they are held: with a
// release-activates action, or when its marking takes strokes of held keys.
unsigned int heldModifiers(const Settings &settings, const Trigger &trigger);

}  // namespace Rondure
