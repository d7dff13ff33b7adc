// rondurectl's window actions and window list, over the shared WM functions.
#include "ctl/Utilities.h"

#include <X11/Xutil.h>

#include <cstdio>

#include "base/Utf8.h"
#include "wm/WindowManager.h"

namespace Rondure {

namespace {

// The first X error since the last reset: a tool that is handed ids must
// report a wrong one, not die of Xlib's default handler.
struct TrappedError {
    bool seen = false;
    unsigned char code = 0;
    unsigned char request = 0;
    XID resource = 0;
} trapped;

int trapError(Display *, XErrorEvent *event) {
    if (!trapped.seen)
        trapped = {true, event->error_code, event->request_code, event->resourceid};
    return 0;
}

void noSuchWindow(Window window) {
    std::fprintf(stderr, "no such window 0x%lx\n", window);
}

void noWindowManager() {
    std::fprintf(stderr, "no window manager is running\n");
}

// Everything but raising and lowering is a request that a manager carries out.
bool needsManager(Utilities::Action action) {
    return action != Utilities::Lower && action != Utilities::Raise;
}

}  // namespace

Utilities::Utilities() : display(XOpenDisplay(nullptr)) {
    if (!display)
        throw "cannot open display";
    XSetErrorHandler(trapError);
}

Utilities::~Utilities() {
    XCloseDisplay(display);
}

bool Utilities::reportErrors(Window window) {
    XSync(display, False);
    if (!trapped.seen)
        return true;
    const TrappedError error = trapped;
    trapped = {};
    if (error.code == BadWindow || error.code == BadDrawable) {
        noSuchWindow(window);
    } else {
        char text[256];
        XGetErrorText(display, error.code, text, sizeof text);
        std::fprintf(stderr, "X error: %s (request %d, resource 0x%lx)\n", text, error.request,
                     error.resource);
    }
    return false;
}

bool Utilities::changeWindow(Action action, Window window) {
    if (window == 0)
        return true;
    trapped = {};
    XWindowAttributes attributes;
    // Also refuses ids of pixmaps and other resources that are no window.
    if (!XGetWindowAttributes(display, window, &attributes)) {
        trapped = {};
        noSuchWindow(window);
        return false;
    }
    const Window root = attributes.root;
    const int screen = XScreenNumberOfScreen(attributes.screen);
    if (needsManager(action) && !WindowManager::windowManagerRuns(display, root)) {
        trapped = {};
        noWindowManager();
        return false;
    }
    switch (action) {
    case Close:
        WindowManager::closeWindow(display, window, root);
        break;
    case Iconify:
        WindowManager::iconifyWindow(display, window, screen);
        break;
    case Maximize:
        WindowManager::toggleState(display, window, "_NET_WM_STATE_MAXIMIZED_VERT",
                                   "_NET_WM_STATE_MAXIMIZED_HORZ", root);
        break;
    case Fullscreen:
        WindowManager::toggleState(display, window, "_NET_WM_STATE_FULLSCREEN", nullptr, root);
        break;
    case Lower:
        XLowerWindow(display, window);
        break;
    case Raise:
        XRaiseWindow(display, window);
        break;
    case Shade:
        WindowManager::toggleState(display, window, "_NET_WM_STATE_SHADED", nullptr, root);
        break;
    case Stick:
        WindowManager::toggleSticky(display, window, root);
        break;
    }
    return reportErrors(window);
}

bool Utilities::listWindows() {
    trapped = {};
    if (!WindowManager::windowManagerRuns(display, DefaultRootWindow(display))) {
        trapped = {};
        noWindowManager();
        return false;
    }
    for (Window window : WindowManager::getClientList(display)) {
        // The title first: a window whose class hint is still read after it
        // cannot have lost its title to a vanishing in between.
        bool latin1 = false;
        const std::string title = WindowManager::getTitle(display, window, latin1);
        XClassHint hint;
        if (!XGetClassHint(display, window, &hint))
            continue;
        // ICCCM: WM_CLASS is a STRING, Latin-1 like WM_NAME.
        std::printf("Window 0x%lx\n\tTitle: \"%s\"\n\tName: \"%s\"\n\tClass: \"%s\"\n", window,
                    printable(title, latin1).c_str(),
                    printable(hint.res_name ? hint.res_name : "", true).c_str(),
                    printable(hint.res_class ? hint.res_class : "", true).c_str());
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    // Errors here came from windows that went away while they were read.
    XSync(display, False);
    trapped = {};
    return true;
}

std::string Utilities::printable(const std::string &text, bool latin1) {
    std::string out;
    out.reserve(text.size());
    static const char digits[] = "0123456789abcdef";
    // \xHH: a byte of the ASCII range or one that is no character;
    // \u00HH: a C1 control (U+0080 to U+009F, CSI among them).
    auto escape = [&](const char *prefix, unsigned char byte) {
        out += prefix;
        out += digits[byte >> 4];
        out += digits[byte & 15];
    };
    auto escapeByte = [&](unsigned char byte) { escape("\\x", byte); };
    auto escapeControl = [&](unsigned char byte) { escape("\\u00", byte); };
    for (size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
        case '\\': out += "\\\\"; ++i; continue;
        case '\n': out += "\\n"; ++i; continue;
        case '\t': out += "\\t"; ++i; continue;
        case '\r': out += "\\r"; ++i; continue;
        default: break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            escapeByte(byte);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out += char(byte);
            ++i;
            continue;
        }
        if (latin1) {
            if (byte < 0xa0) {
                escapeControl(byte);
            } else {
                out += char(0xc0 | (byte >> 6));
                out += char(0x80 | (byte & 0x3f));
            }
            ++i;
            continue;
        }
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            escapeByte(byte);
            ++i;
        } else if (length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            escapeControl(static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

}  // namespace Rondure
