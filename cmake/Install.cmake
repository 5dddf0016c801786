# What `cmake --install` puts where (GNUInstallDirs): the programs (each
# folder installs its own), the desktop entry, the icon, the AppStream
# metainfo, the manual pages and the Debian documentation files; and the
# Debian package that CPack builds from the same tree.
set(VANTREL_APP_ID example.vantrel.Vantrel)
set(VANTREL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vantrel)
set(VANTREL_DATA_BUILD_DIR ${PROJECT_BINARY_DIR}/data)

configure_file(data/${VANTREL_APP_ID}.metainfo.xml ${VANTREL_DATA_BUILD_DIR}/${VANTREL_APP_ID}.metainfo.xml @ONLY)

# Manual pages and the changelog go in compressed, without name or time
# stamp (gzip -n), so a rebuild gives the same package.
set(compressed)
foreach(page vantrel vantrel-logger-sim)
    configure_file(docs/man/${page}.1 ${VANTREL_DATA_BUILD_DIR}/${page}.1 @ONLY)
    list(APPEND compressed ${VANTREL_DATA_BUILD_DIR}/${page}.1.gz)
endforeach()
configure_file(data/changelog ${VANTREL_DATA_BUILD_DIR}/changelog COPYONLY)
list(APPEND compressed ${VANTREL_DATA_BUILD_DIR}/changelog.gz)
foreach(file ${compressed})
    string(REGEX REPLACE "\\.gz$" "" plain ${file})
    add_custom_command(OUTPUT ${file} COMMAND gzip -9nkf ${plain} DEPENDS ${plain} VERBATIM)
endforeach()
add_custom_target(vantrel_compressed_docs ALL DEPENDS ${compressed})

install(FILES data/${VANTREL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VANTREL_DATA_BUILD_DIR}/${VANTREL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/icons/vantrel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
    install(FILES data/icons/vantrel-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME vantrel.png)
endforeach()
install(FILES ${VANTREL_DATA_BUILD_DIR}/vantrel.1.gz ${VANTREL_DATA_BUILD_DIR}/vantrel-logger-sim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/copyright ${VANTREL_DATA_BUILD_DIR}/changelog.gz DESTINATION ${VANTREL_DOC_DIR})

# The Debian package: scripts/package.sh builds it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Vantrel developers <vantrel@vantrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure a flight data logger and download its flights")
# CPack puts the summary on the first line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vantrel serves an airborne flight data logger over one serial line. It
reads and writes the logger's configuration, downloads the recorded flight
while plotting its altitude, and saves the part of the flight you mark as a
semicolon-separated file for a spreadsheet.
.
The package holds the window program (vantrel), the command line program
(vantrel-cli) and a simulated logger (vantrel-logger-sim) for trying it
without hardware.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vantrel.example)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Plugins that Qt loads at run time are invisible to the computed
# dependencies: the flight library's SQLite driver and the club's
# PostgreSQL driver.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
