# System libraries, found through pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XRENDER REQUIRED IMPORTED_TARGET xrender)
pkg_check_modules(XFT REQUIRED IMPORTED_TARGET xft)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(X11XCB REQUIRED IMPORTED_TARGET x11-xcb xcb)
pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext)
# A ring that a stroke moves reads the screen at its new place while the
# sub menu is built.
pkg_check_modules(XCBSHM REQUIRED IMPORTED_TARGET xcb-shm)
pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET xrandr)
pkg_check_modules(XINERAMA REQUIRED IMPORTED_TARGET xinerama)
pkg_check_modules(XPM REQUIRED IMPORTED_TARGET xpm)
# The daemon passes short clicks of hold-to-open buttons on through XTest.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
# Programs started from menus carry startup notification.
pkg_check_modules(STARTUP_NOTIFICATION REQUIRED IMPORTED_TARGET libstartup-notification-1.0)
# Only the SVG renderer program links these; the daemon never loads them.
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
if(RONDURE_TESTS)
  find_package(GTest REQUIRED)
endif()
if(RONDURE_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
