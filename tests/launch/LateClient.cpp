// A program that maps its window late, as a slow application would: it
// waits for a file to appear, then maps a window that carries the startup
// id it was given (_NET_STARTUP_ID, as toolkits set it) and writes the
// window's id and its pid to a second file.
//   late_client READY_FILE ID_FILE [--no-startup-id]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 3)
        return 2;
    const bool withId = !(argc > 3 && std::strcmp(argv[3], "--no-startup-id") == 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (access(argv[1], F_OK) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 4;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 200, 200, 150, 100,
                                        0, 0, 0x406080);
    // Not the program's name, so that the window manager cannot match the
    // window to the launch by name: only the startup id tells.
    XClassHint hint{const_cast<char *>("late"), const_cast<char *>("Late")};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, "late");
    const char *id = getenv("DESKTOP_STARTUP_ID");
    if (withId && id && *id)
        XChangeProperty(display, window, XInternAtom(display, "_NET_STARTUP_ID", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(id), int(std::strlen(id)));
    XMapWindow(display, window);
    XSync(display, False);
    // Whole or not at all for a reader that polls: the window, then the
    // pid to end it by.
    const std::string part = std::string(argv[2]) + ".part";
    if (FILE *out = std::fopen(part.c_str(), "w")) {
        std::fprintf(out, "0x%lx %ld\n", window, long(getpid()));
        std::fclose(out);
        std::rename(part.c_str(), argv[2]);
    }
    // Stays until it is ended, as an application would, or until its
    // server goes (Xlib then ends the process); a minute at most in any case.
    alarm(60);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
