// rondurectl: lists managed windows and acts on one window given by its id.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ctl/Utilities.h"

using Rondure::Utilities;

namespace {

// Reads the options from left to right and acts on each as it is met, so one command line can
// change several windows. A letter that names an action takes the next argument as a window id and
// hands both to a Utilities object, which is created at the first such need and reused. Listing,
// help and version end the run at once. Errors travel as thrown strings to main, which prints
// them.
void printHelp(const char *name) {
    std::printf("usage: %s [vhlcdikmors]\n"
                "\t-v      print version and exit\n"
                "\t-h      show this help and exit\n"
                "\t-l      list windows and exit\n"
                "\t-c WID  close window\n"
                "\t-d WID  shade window\n"
                "\t-i WID  iconify window\n"
                "\t-m WID  maximize window\n"
                "\t-o WID  lower window\n"
                "\t-r WID  raise window\n"
                "\t-s WID  make window sticky\n",
                name);
}

void printVersion(const char *name) {
    std::printf("%s 1.0.0\n"
                "Copyright (C) the rondure authors.\n"
                "Written by the rondure authors.\n"
                "\n"
                "This is free software; see the source for the licence and copying conditions.\n"
                "There is NO warranty, to the extent permitted by law.\n",
                name);
}

// Decimal, 0x-hexadecimal or a fraction, truncated toward zero. False for a
// word that is no number and for a value that cannot be an X id (negative,
// not finite, beyond 32 bits): converting it would be undefined, and X would
// cut it to another id.
bool parseWindowId(const char *text, Window &window) {
    char *end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || !std::isfinite(value) || value <= -1.0 || value >= 4294967296.0)
        return false;
    window = Window(value);
    return true;
}

// Leaves `action` unset when it returns false, so a caller may read it only after true.
bool actionOf(char letter, Utilities::Action &action) {
    switch (letter) {
    case 'c': action = Utilities::Close; return true;
    case 'd': action = Utilities::Shade; return true;
    case 'f': action = Utilities::Fullscreen; return true;
    case 'i': action = Utilities::Iconify; return true;
    case 'm': action = Utilities::Maximize; return true;
    case 'o': action = Utilities::Lower; return true;
    case 'r': action = Utilities::Raise; return true;
    case 's': action = Utilities::Stick; return true;
    default: return false;
    }
}

int run(int argc, char **argv) {
    const char *slash = std::strrchr(argv[0], '/');
    const char *name = slash ? slash + 1 : argv[0];
    // Help and version need no display; the first option that acts opens it.
    std::unique_ptr<Utilities> opened;
    auto utilities = [&]() -> Utilities & {
        if (!opened)
            opened = std::make_unique<Utilities>();
        return *opened;
    };
    // A window that could not be acted on ends the run with 1, after the
    // options that follow it.
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (argument[0] != '-') {
            std::fprintf(stderr, "Skipping unknown argument \"%s\"\n", argument);
            continue;
        }
        // The long spellings of help and version that other programs take.
        char letter = !std::strcmp(argument, "--help")      ? 'h'
                      : !std::strcmp(argument, "--version") ? 'v'
                                                            : argument[1];
        Utilities::Action action;
        if (actionOf(letter, action)) {
            if (i + 1 >= argc)
                throw "Missing argument";
            const char *id = argv[++i];
            Window window = 0;
            if (!parseWindowId(id, window)) {
                std::fprintf(stderr, "no such window \"%s\"\n", id);
                status = 1;
            } else if (!utilities().changeWindow(action, window)) {
                status = 1;
            }
        } else if (letter == 'l') {
            return utilities().listWindows() ? status : 1;
        } else if (letter == 'h' || letter == '?') {
            printHelp(name);
            return 0;
        } else if (letter == 'v') {
            printVersion(name);
            return 0;
        } else if (letter == '\0') {
            std::fprintf(stderr, "Skipping unknown flag ''\n");
        } else {
            std::fprintf(stderr, "Skipping unknown flag '%c'\n", letter);
        }
    }
    return status;
}

}  // namespace

// Catching here makes the stack unwind, so a display opened by an earlier option is closed and its
// queued requests are sent even when a later option fails.
int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const char *message) {
        std::fprintf(stderr, "%s\n", message);
    }
    return -1;
}
