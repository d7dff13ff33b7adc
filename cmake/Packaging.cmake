# Installation layout and the Debian package (cpack -G DEB).
install(FILES man/rondure.1 man/rondurectl.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES man/rondurerc.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES examples/rondurerc DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# GNUInstallDirs maps the prefix /usr to /etc here, as the XDG autostart
# directory must be.
install(FILES data/rondure.desktop DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rondure)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "rondure developers <rondure@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pie-menu launcher and window switcher for X11")
set(CPACK_PACKAGE_DESCRIPTION "A daemon that opens a ring of icons around the pointer on a key or mouse button: launchers from its configuration file and the applications whose windows are open. rondurectl lists managed windows and acts on one window by id.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Named as well as found by shlibdeps: the monitors' libraries, the SVG
# renderer's, the XPM decoder's, the one that passes held buttons' clicks
# on, and the X colour database that XPM colour names are read from.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxrandr2, libxinerama1, librsvg2-2, libxpm4, libxtst6, x11-common")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
