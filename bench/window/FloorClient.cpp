// The floor under a menu opened by a key, as a program of its own: it waits in
// poll for a key grabbed on the root, as a menu daemon waits for its trigger,
// and at the press maps an override-redirect window and puts one image of
// the window's size at the screen's depth on it; CLOSE, a second grabbed
// key, unmaps it.
//   floor_client KEY CLOSE X Y WIDTH HEIGHT [plain|shared]
// The display comes from DISPLAY. "shared" puts the image through MIT-SHM,
// as the ring's frame goes where the server offers it; "plain" (the
// default) through the connection. Prints "ready WINDOW" once its grabs
// hold; exits 1 with a message when they cannot be had.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

bool refused = false;

int noteError(Display *, XErrorEvent *) {
    refused = true;
    return 0;
}

int fail(const char *message) {
    fprintf(stderr, "floor_client: %s\n", message);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 7 && argc != 8)
        return fail("usage: floor_client KEY CLOSE X Y WIDTH HEIGHT [plain|shared]");
    const int x = atoi(argv[3]), y = atoi(argv[4]);
    const int width = atoi(argv[5]), height = atoi(argv[6]);
    const bool wantShared = argc == 8 && std::string(argv[7]) == "shared";
    if (width <= 0 || height <= 0)
        return fail("the window needs a size");
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return fail("cannot open the display");
    const int screen = DefaultScreen(display);
    const Window root = DefaultRootWindow(display);
    Visual *visual = DefaultVisual(display, screen);
    const unsigned depth = unsigned(DefaultDepth(display, screen));

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixmap = None;
    const Window window =
        XCreateWindow(display, root, x, y, unsigned(width), unsigned(height), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixmap, &attributes);
    GC gc = XCreateGC(display, window, 0, nullptr);

    XShmSegmentInfo segment{};
    XImage *picture = nullptr;
    if (wantShared) {
        if (!XShmQueryExtension(display))
            return fail("the server offers no MIT-SHM");
        picture = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment,
                                  unsigned(width), unsigned(height));
        segment.shmid = shmget(IPC_PRIVATE, size_t(picture->bytes_per_line) * size_t(height),
                               IPC_CREAT | 0600);
        segment.shmaddr = picture->data = static_cast<char *>(shmat(segment.shmid, nullptr, 0));
        segment.readOnly = False;
        if (!XShmAttach(display, &segment))
            return fail("cannot share memory with the server");
        XSync(display, False);
        shmctl(segment.shmid, IPC_RMID, nullptr);
    } else {
        picture = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, unsigned(width),
                               unsigned(height), 32, 0);
        picture->data = static_cast<char *>(calloc(size_t(picture->bytes_per_line), size_t(height)));
    }
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            XPutPixel(picture, column, row, 0x336699 + unsigned(row) * 4 + unsigned(column));

    const KeyCode trigger = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
    const KeyCode closer = XKeysymToKeycode(display, XStringToKeysym(argv[2]));
    if (!trigger || !closer)
        return fail("no such key");
    XSetErrorHandler(noteError);
    XGrabKey(display, trigger, 0, root, False, GrabModeAsync, GrabModeAsync);
    XGrabKey(display, closer, 0, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    if (refused)
        return fail("another client holds the key");
    printf("ready 0x%lx\n", window);
    fflush(stdout);

    bool shown = false;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != KeyPress)
                continue;
            if (event.xkey.keycode == trigger && !shown) {
                XMapRaised(display, window);
                if (wantShared)
                    XShmPutImage(display, window, gc, picture, 0, 0, 0, 0, unsigned(width),
                                 unsigned(height), False);
                else
                    XPutImage(display, window, gc, picture, 0, 0, 0, 0, unsigned(width),
                              unsigned(height));
                XFlush(display);
                shown = true;
            } else if (event.xkey.keycode == closer && shown) {
                XUnmapWindow(display, window);
                XFlush(display);
                shown = false;
            }
        }
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        if (poll(&descriptor, 1, -1) < 0 || (descriptor.revents & (POLLHUP | POLLERR)))
            return 0;
    }
}
