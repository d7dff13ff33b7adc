// Key presses turned into typed UTF-8 text through an input method of Xlib's own.
#include "window/KeyText.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace Rondure {

namespace {

bool printable(const std::string &text) {
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

std::string latin1ToUtf8(const char *bytes, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            text += char(c);
        } else {
            text += char(0xc0 | c >> 6);
            text += char(0x80 | (c & 0x3f));
        }
    }
    return text;
}

}  // namespace

KeyText::KeyText(Display *display_, Window window_, unsigned int commandMask_)
    : display(display_), window(window_), commandMask(commandMask_) {}

KeyText::~KeyText() {
    if (context)
        XDestroyIC(context);
    if (method)
        XCloseIM(method);
}

void KeyText::open() {
    opened = true;
    // Only the method built into Xlib: a server of another (XMODIFIERS)
    // would want the focus, which an override-redirect menu never has.
    if (!XSupportsLocale() || !XSetLocaleModifiers("@im=none"))
        return;
    method = XOpenIM(display, nullptr, nullptr, nullptr);
    if (!method)
        return;
    context = XCreateIC(method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                        XNClientWindow, window, XNFocusWindow, window, nullptr);
    if (context)
        XSetICFocus(context);
}

bool KeyText::composing(XEvent &event) {
    if (!opened)
        open();
    // The keyboard grab reports presses to the root: the filter is the
    // menu window's.
    return context && XFilterEvent(&event, window);
}

std::string KeyText::typed(XKeyEvent &event, KeySym &keySym) {
    if (!opened)
        open();
    char buffer[64];
    keySym = NoSymbol;
    std::string text;
    if (context && event.type == KeyPress) {
        Status status = 0;
        const int length =
            Xutf8LookupString(context, &event, buffer, int(sizeof buffer), &keySym, &status);
        if ((status == XLookupChars || status == XLookupBoth) && length > 0)
            text.assign(buffer, size_t(length));
        if (status != XLookupKeySym && status != XLookupBoth)
            keySym = XLookupKeysym(&event, 0);
    } else {
        // Releases are looked up without the method, which takes presses only.
        const int length = XLookupString(&event, buffer, int(sizeof buffer), &keySym, nullptr);
        text = latin1ToUtf8(buffer, length);
    }
    if ((event.state & commandMask) || !printable(text))
        return "";
    return text;
}

bool KeyText::types(const XKeyEvent &event) const {
    if (event.state & commandMask)
        return false;
    XKeyEvent copy = event;
    char buffer[8];
    KeySym symbol = NoSymbol;
    const int length = XLookupString(&copy, buffer, int(sizeof buffer), &symbol, nullptr);
    if (length > 0)
        return printable(std::string(buffer, size_t(length)));
    // Characters beyond Latin-1 give no bytes here: their symbols tell.
    // Below 0xfe00 lie the symbols of characters, above it keys that type
    // none; 0x01000000 and up are Unicode characters.
    return (symbol >= 0x100 && symbol < 0xfe00) || symbol >= 0x01000020;
}

int KeyText::digit(XKeyEvent &event) {
    KeySym shown = NoSymbol;
    char ignored[8];
    XLookupString(&event, ignored, int(sizeof ignored), &shown, nullptr);
    for (KeySym symbol : {shown, XLookupKeysym(&event, 0), XLookupKeysym(&event, 1)}) {
        if (symbol >= XK_0 && symbol <= XK_9)
            return int(symbol - XK_0);
        if (symbol >= XK_KP_0 && symbol <= XK_KP_9)
            return int(symbol - XK_KP_0);
    }
    return -1;
}

}  // namespace Rondure
