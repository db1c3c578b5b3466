# Installing the editor as a desktop program: the programs (the editor, the
# command-line tool and the virtual pedal), the desktop
# entry with its icons, the AppStream metainfo, the manual page and the udev
# rule for the pedal's USB bridge; and the Debian package CPack builds from
# the same rules (scripts/package).  Everything the programs read at run time
# is embedded, so nothing here points back into the build tree.
include(GNUInstallDirs)

set(BRONTLE_APP_ID com.kavro.BrontleEditor)
set(BRONTLE_PACKAGING_SOURCE ${CMAKE_SOURCE_DIR}/packaging)
set(BRONTLE_PACKAGING_BINARY ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS brontle-editor brontle-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET brontle-virtual-pedal)
  install(TARGETS brontle-virtual-pedal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${BRONTLE_PACKAGING_SOURCE}/${BRONTLE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${BRONTLE_PACKAGING_SOURCE}/${BRONTLE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Read by udev from <prefix>/lib/udev/rules.d whatever the library folder is.
install(FILES ${BRONTLE_PACKAGING_SOURCE}/70-brontle-mk3.rules DESTINATION lib/udev/rules.d)

# Icons: the drawn scalable one, and the program's own PNG at the sizes icon
# themes look for, made at build time.
set(BRONTLE_ICON_SIZES 16 22 24 32 48 64 128)
set(BRONTLE_ICON_SOURCE ${CMAKE_SOURCE_DIR}/resources/icons/brontle.png)
add_executable(brontle-icon-sizes ${BRONTLE_PACKAGING_SOURCE}/icon_sizes.cpp)
target_link_libraries(brontle-icon-sizes PRIVATE Qt6::Gui)
set_target_properties(brontle-icon-sizes PROPERTIES
  AUTOMOC OFF
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(BRONTLE_ICON_FILES)
foreach(size IN LISTS BRONTLE_ICON_SIZES)
  list(APPEND BRONTLE_ICON_FILES ${BRONTLE_PACKAGING_BINARY}/icons/${size}.png)
  install(FILES ${BRONTLE_PACKAGING_BINARY}/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${BRONTLE_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${BRONTLE_ICON_FILES}
  COMMAND brontle-icon-sizes ${BRONTLE_ICON_SOURCE} ${BRONTLE_PACKAGING_BINARY}/icons ${BRONTLE_ICON_SIZES}
  DEPENDS brontle-icon-sizes ${BRONTLE_ICON_SOURCE}
  COMMENT "Scaling the program icon for the icon theme"
  VERBATIM)
add_custom_target(brontle_icon_sizes ALL DEPENDS ${BRONTLE_ICON_FILES})
install(FILES ${BRONTLE_PACKAGING_SOURCE}/brontle-editor.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${BRONTLE_APP_ID}.svg)

# One manual page for the editor and the virtual pedal (whose name points to
# it), and one for the command-line tool.
set(BRONTLE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
configure_file(${BRONTLE_PACKAGING_SOURCE}/brontle-editor.1 ${BRONTLE_PACKAGING_BINARY}/man/brontle-editor.1 @ONLY)
configure_file(${BRONTLE_PACKAGING_SOURCE}/brontle-virtual-pedal.1 ${BRONTLE_PACKAGING_BINARY}/man/brontle-virtual-pedal.1 COPYONLY)
configure_file(${BRONTLE_PACKAGING_SOURCE}/brontle-cli.1 ${BRONTLE_PACKAGING_BINARY}/man/brontle-cli.1 @ONLY)
set(BRONTLE_MAN_PAGES)
foreach(page IN ITEMS brontle-editor.1 brontle-virtual-pedal.1 brontle-cli.1)
  set(plain ${BRONTLE_PACKAGING_BINARY}/man/${page})
  add_custom_command(
    OUTPUT ${plain}.gz
    COMMAND gzip -9 -n -k -f ${plain}
    DEPENDS ${plain}
    VERBATIM)
  list(APPEND BRONTLE_MAN_PAGES ${plain}.gz)
endforeach()
add_custom_target(brontle_man_pages ALL DEPENDS ${BRONTLE_MAN_PAGES})
install(FILES ${BRONTLE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package.  Its dependencies come from the programs' linked
# libraries (dpkg-shlibdeps); the Qt platform plugins ship with libqt6gui6.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brontle-editor)
set(CPACK_PACKAGE_VENDOR KAVRO)
set(CPACK_PACKAGE_CONTACT KAVRO)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for the Brontle MK3 octave-down pedal")
set(CPACK_PACKAGE_DESCRIPTION "Links the Brontle MK3 pedal over its FTDI USB bridge, reads its state
and edits the effect live; assigns the pedal's controls and footswitch
actions and sets its tuning and pedal-wide settings.  Comes with
brontle-cli, the same pedal work on the command line, and a virtual pedal on
a pseudo-terminal for use without the hardware.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The version check talks HTTPS and checks the server's certificate.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
