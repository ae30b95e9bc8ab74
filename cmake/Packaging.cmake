# What makes the two programs a desktop application and a Debian package:
# the desktop entry, the icon in the hicolor sizes (PNGs drawn from the SVG at
# build time), the AppStream metainfo, the MIME type of card images, the
# manual pages and the bash completion (both made from the programs' --help),
# and CPack's DEB settings (`cpack -G DEB` or `make package`).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(ZR_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ZR_GZIP gzip REQUIRED)

set(ZR_APP_ID org.zurizo.Player)
set(_desktop_src ${PROJECT_SOURCE_DIR}/resources/desktop)
set(_icon_svg ${PROJECT_SOURCE_DIR}/resources/skin/zurizo.svg)
set(_docs ${PROJECT_BINARY_DIR}/desktop)
set(ZR_ICON_SIZES 16 22 24 32 48 64 128 256)

set(_outputs)
foreach(size ${ZR_ICON_SIZES})
  set(_png ${_docs}/icons/${size}x${size}/${ZR_APP_ID}.png)
  add_custom_command(OUTPUT ${_png}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${_docs}/icons/${size}x${size}
                     COMMAND ${ZR_RSVG_CONVERT} -w ${size} -h ${size} -o ${_png} ${_icon_svg}
                     DEPENDS ${_icon_svg}
                     COMMENT "Icon ${size}x${size}")
  list(APPEND _outputs ${_png})
  install(FILES ${_png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual pages and completion from the help texts, so they never disagree.
set(_to_docs ${PROJECT_SOURCE_DIR}/cmake/help_to_docs.py)
foreach(program zurizo zurizo-cli)
  add_custom_command(OUTPUT ${_docs}/${program}.1 ${_docs}/${program}.1.gz
                     COMMAND ${Python3_EXECUTABLE} ${_to_docs} man $<TARGET_FILE:${program}>
                             ${program} ${PROJECT_VERSION} ${_docs}/${program}.1
                     COMMAND ${ZR_GZIP} -9nkf ${_docs}/${program}.1
                     DEPENDS ${program} ${_to_docs}
                     COMMENT "Manual page of ${program}")
  list(APPEND _outputs ${_docs}/${program}.1.gz)
  install(FILES ${_docs}/${program}.1.gz DESTINATION share/man/man1)
endforeach()
add_custom_command(OUTPUT ${_docs}/zurizo-cli.bash
                   COMMAND ${Python3_EXECUTABLE} ${_to_docs} completion
                           $<TARGET_FILE:zurizo-cli> zurizo-cli ${_docs}/zurizo-cli.bash
                   DEPENDS zurizo-cli ${_to_docs}
                   COMMENT "bash completion of zurizo-cli")
list(APPEND _outputs ${_docs}/zurizo-cli.bash)
add_custom_target(zr_desktop_files ALL DEPENDS ${_outputs})

install(FILES ${_docs}/zurizo-cli.bash DESTINATION share/bash-completion/completions
        RENAME zurizo-cli)
install(FILES ${_icon_svg} DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${ZR_APP_ID}.svg)
install(FILES ${_desktop_src}/${ZR_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${_desktop_src}/${ZR_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_desktop_src}/${ZR_APP_ID}.mime.xml DESTINATION share/mime/packages
        RENAME ${ZR_APP_ID}.xml)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zurizo)
set(CPACK_PACKAGE_VENDOR "ZURIZO Player developers")
set(CPACK_PACKAGE_CONTACT "ZURIZO Player developers <dev@zurizo.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Player and card tool for the memory cards of in-car video recorders")
set(CPACK_PACKAGE_DESCRIPTION
    "Plays the recordings of an in-car video recorder from its memory card, with the GPS\n\
track on a map and the G-sensor curves; saves clips, tracks and pictures; repairs,\n\
unlocks, deletes and formats. Includes zurizo-cli for the same work without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://zurizo.org/)
# The libraries the programs link come from dpkg-shlibdeps; the rest is what
# they load or show at run time: Qt's platform plugins and SVG plugins, the
# web engine's helper process and data, fonts (Arial's stand-in and a CJK
# one) and Qt's own translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6svg6, libqt6webenginecore6-bin, libqt6webengine6-data, \
fonts-liberation2, fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2")
include(CPack)
