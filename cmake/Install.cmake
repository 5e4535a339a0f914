# What `cmake --install` puts on a system, and the Debian package CPack makes
# of it (scripts/package). Only the three programs and their desktop data are
# installed: the static libraries, test helpers and fuzz programs never are.
include(GNUInstallDirs)

set(QUELLAN_APP_ID "com.velmont.quellan")  # reverse DNS of the default site's host
set(packaging ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS quellan-launcher quellan-site quellan-update
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${packaging}/desktop/${QUELLAN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The metainfo names this version; its release date is the configure's
# (SOURCE_DATE_EPOCH's when set, so a reproducible build keeps it).
string(TIMESTAMP QUELLAN_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${packaging}/metainfo/${QUELLAN_APP_ID}.metainfo.xml
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/${QUELLAN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/${QUELLAN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${packaging}/icons/quellan.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUELLAN_APP_ID}.svg)
foreach(size 16 32 48 64 128 256)
  install(FILES ${packaging}/icons/quellan-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${QUELLAN_APP_ID}.png)
endforeach()

# Manual pages carry the version and are installed gzipped, as Debian's are
# (-n: no name or time stamp in the header, so the bytes are reproducible).
find_program(QUELLAN_GZIP gzip REQUIRED)
set(man_pages)
foreach(program quellan-launcher quellan-site quellan-update)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/packaging/man/${program}.1)
  configure_file(${packaging}/man/${program}.1 ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
                     COMMAND ${QUELLAN_GZIP} -9 -n -c ${page} > ${page}.gz
                     DEPENDS ${page}
                     COMMENT "Compressing the manual page ${program}.1")
  list(APPEND man_pages ${page}.gz)
endforeach()
add_custom_target(quellan_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quellan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmont")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "launcher and updater for the game Quellan")
set(QUELLAN_PACKAGE_MAINTAINER "Velmont <quellan@velmont.com>" CACHE STRING
    "The Debian package's Maintainer: NAME <EMAIL>")
set(CPACK_PACKAGE_CONTACT "${QUELLAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUELLAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUELLAN_DEFAULT_SITE}")
# The extended description; CPack indents it and marks the empty line as
# Debian's control format wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "quellan-launcher keeps the game Quellan installed and up to date from the
game's web site, downloading only the parts of files that changed, and
starts it. This packaged launcher never replaces itself: the package
manager updates it.

Also included: quellan-update, the same update without a window, and
quellan-site, the tool that publishes, signs, checks and serves a site.")
# A package built without the studio's release keys says so where apt shows it.
if(release_key_count EQUAL 0)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "

Unsigned developer build: built without the studio's release keys, this
launcher takes the default site's manifests unsigned.")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dpkg-shlibdeps names the libraries' packages
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
