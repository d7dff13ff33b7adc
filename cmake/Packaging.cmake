# Installation layout and the Debian package (cpack -G DEB).

# Manual pages and the Debian changelog go out compressed, as Debian wants them.
set(RONDURE_GZIPPED)
foreach(file man/rondure.1 man/rondurectl.1 man/rondurerc.5 data/changelog)
  get_filename_component(name ${file} NAME)
  set(gzipped ${PROJECT_BINARY_DIR}/gz/${name}.gz)
  add_custom_command(OUTPUT ${gzipped}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/gz
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/${file} > ${gzipped}
    DEPENDS ${PROJECT_SOURCE_DIR}/${file} VERBATIM)
  list(APPEND RONDURE_GZIPPED ${gzipped})
endforeach()
add_custom_target(rondure_gzipped ALL DEPENDS ${RONDURE_GZIPPED})

install(FILES ${PROJECT_BINARY_DIR}/gz/rondure.1.gz ${PROJECT_BINARY_DIR}/gz/rondurectl.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/gz/rondurerc.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES examples/rondurerc DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES README.md data/copyright ${PROJECT_BINARY_DIR}/gz/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The autostart entry and the system-wide configuration (the example) belong
# in the XDG configuration directory: /etc/xdg for the prefix /usr, else
# etc/xdg under the prefix. Decided when installing, so that
# "cmake --install --prefix P" writes under P whatever the build was
# configured with.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(rondure_xdg /etc/xdg)
  else()
    set(rondure_xdg \"\${CMAKE_INSTALL_PREFIX}/etc/xdg\")
  endif()
  file(INSTALL DESTINATION \"\${rondure_xdg}/autostart\" TYPE FILE
    FILES \"${PROJECT_SOURCE_DIR}/data/rondure.desktop\")
  file(INSTALL DESTINATION \"\${rondure_xdg}/rondure\" TYPE FILE
    FILES \"${PROJECT_SOURCE_DIR}/examples/rondurerc\")
")
# dpkg keeps what the administrator changed there.
file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles
  "/etc/xdg/autostart/rondure.desktop\n/etc/xdg/rondure/rondurerc\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rondure)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "rondure developers <maintainers@users.noreply.c-seed-cbc466dd.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pie-menu launcher and window switcher for X11")
set(CPACK_PACKAGE_DESCRIPTION "A daemon that opens a ring of icons around the pointer on a key or\nmouse button: launchers from its configuration file and the applications\nwhose windows are open. rondurectl lists managed windows and acts on one\nwindow by id.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found by shlibdeps are the libraries of all three programs (the SVG
# renderer's under libexec too); named here only what no program links:
# the X colour database that XPM colour names are read from.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "x11-common")
# The example configuration opens files and folders with xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
