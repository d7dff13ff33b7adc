// Passive grabs that the test holds on the root as another program would,
// and the keyboard's lock modifiers.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace RondureTest {

// Grabs the key (a KeySym name) or button with `modifiers` on the root and
// returns the X error code the server answered, 0 when it granted the grab.
// The grab is checked through XCB, so no error reaches an error handler.
int grabKey(Display *display, const std::string &key, unsigned int modifiers);
int grabButton(Display *display, unsigned int button, unsigned int modifiers);
void ungrabKey(Display *display, const std::string &key, unsigned int modifiers);
void ungrabButton(Display *display, unsigned int button, unsigned int modifiers);

// Whether `display` can take the grab now; a grab taken is released at once.
bool keyGrabFree(Display *display, const std::string &key, unsigned int modifiers);
bool buttonGrabFree(Display *display, unsigned int button, unsigned int modifiers);
// No other client holds the pointer grabbed.
bool pointerGrabFree(Display *display);

// The modifier state of the keyboard and pointer, locks included.
unsigned int modifierState(Display *display);
// Turns the lock of `key` ("Caps_Lock", "Num_Lock"), whose modifier is
// `mask`, on or off with XTest and waits until the server's state shows it.
void setLock(Display *display, const std::string &key, unsigned int mask, bool on);

}  // namespace RondureTest
