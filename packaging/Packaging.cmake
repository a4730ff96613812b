# Installation in the usual places and the Debian package (`make package`).
include(GNUInstallDirs)
install(TARGETS trakvis trakvis-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/trakvis.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/trakvis.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/trakvis-mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME trakvis.xml)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trakvis)

# the manual page, compressed as Debian keeps them
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/trakvis-cli.1.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${CMAKE_BINARY_DIR}/trakvis-cli.1
    DEPENDS ${CMAKE_BINARY_DIR}/trakvis-cli.1 VERBATIM)
  add_custom_target(trakvis_cli_manual_gz ALL DEPENDS ${CMAKE_BINARY_DIR}/trakvis-cli.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/trakvis-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${CMAKE_BINARY_DIR}/trakvis-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trakvis)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "kontrola prac terenowych GPS: scalanie zrzutów GPX, mapa, analiza pokrycia")
set(CPACK_PACKAGE_DESCRIPTION "Trakvis scala dzienne zrzuty GPX wykonawców w przeliczone warstwy SHP, \
pokazuje warstwy wektorowe (SHP, TAB, MIF, DXF, GPX) w oknie mapy i liczy pokrycie obiektów \
kontrolowanych śladami GPS, z raportem .xlsx. trakvis-cli wykonuje tę samą pracę bez okien.")
set(CPACK_PACKAGE_CONTACT "Zespół Trakvis <trakvis@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# the shared libraries' packages (Qt 6, GDAL, GEOS, PROJ, libxlsxwriter,
# ...) as dpkg-shlibdeps finds them; then what is loaded at run time
# rather than linked: Qt's platform plugins and Polish texts, a font
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gdal-bin")
include(CPack)
