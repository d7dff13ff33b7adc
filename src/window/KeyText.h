// What a key press types, in UTF-8, and which digit key it is.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace Rondure {

// Text comes through Xlib's own input method, so dead keys and compose
// sequences work as the locale's compose table has them, and every KeySym
// with a character gives it in UTF-8; where no input method opens, presses
// give Latin-1 through XLookupString, turned into UTF-8.
class KeyText {
public:
    // `window` is the menu's: compose sequences are tied to it. `commandMask`
    // holds the modifiers under which keys do not type (Control, Alt,
    // Super). Costs no round trip until the first press.
    KeyText(Display *display, Window window, unsigned int commandMask);
    ~KeyText();
    KeyText(const KeyText &) = delete;
    KeyText &operator=(const KeyText &) = delete;

    // True when the input method took the event as part of a compose
    // sequence; it must then be passed over.
    bool composing(XEvent &event);
    // The printable text of a key press or release: "" for keys that type no
    // character (Return, BackSpace, Tab, arrows, function keys) and for any
    // key while a modifier of commandMask is held. `keySym` is set to the
    // key's symbol in the event's state either way.
    std::string typed(XKeyEvent &event, KeySym &keySym);
    // True when the key of a press or release types a character, as
    // typed() would for its press; asks no input method.
    bool types(const XKeyEvent &event) const;
    // 0 to 9 for the digit keys of the main block and the keypad, with or
    // without Shift (so layouts whose digits need Shift count), else -1.
    static int digit(XKeyEvent &event);

private:
    void open();

    Display *display;
    Window window;
    unsigned int commandMask;
    bool opened = false;
    XIM method = nullptr;
    XIC context = nullptr;
};

}  // namespace Rondure
