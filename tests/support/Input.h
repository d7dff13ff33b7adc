// Fake keyboard and pointer input through XTest.
#pragma once

#include <X11/Xlib.h>
#include <string>
#include <vector>

namespace RondureTest {

void movePointer(Display *display, int x, int y);
void pressButton(Display *display, unsigned int button);
void releaseButton(Display *display, unsigned int button);
void clickButton(Display *display, unsigned int button);
// Presses the keys of `modifiers` (KeySym names such as "Control_L"), then
// `key`; releases in reverse order unless `release` is false.
void typeKey(Display *display, const std::string &key,
             const std::vector<std::string> &modifiers = {}, bool release = true);
void pressKey(Display *display, const std::string &key);
void releaseKey(Display *display, const std::string &key);
// Waits until the server's clock has moved on: a key pressed in the
// millisecond of its last release passes for auto repeat, which comes with
// the time of its release; no hand is that quick, but XTest is.
void letTheClockTick(Display *display);

}  // namespace RondureTest
