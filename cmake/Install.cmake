# Where everything goes on `cmake --install` and in the Debian package. The
# prefix is relocatable: the program finds its sound module through its own
# path (bin/../lib/taktwerk) and its data under share/taktwerk.
include(GNUInstallDirs)

set(TAKTWERK_MODULE_DIR lib/taktwerk)
set(TAKTWERK_DATA_DIR ${CMAKE_INSTALL_DATADIR}/taktwerk)

install(TARGETS taktwerk taktwerk-wave RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS taktwerk-dsound LIBRARY DESTINATION ${TAKTWERK_MODULE_DIR})

# The desktop: menu entry, the pattern type and the icons of both.
install(FILES ${CMAKE_SOURCE_DIR}/data/taktwerk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/taktwerk-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME taktwerk.xml)
install(DIRECTORY ${TAKTWERK_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The help book (Help looks for it in share/taktwerk beside bin), when the
# build makes one; else the manual's pages as they are.
if(TARGET helpbook)
  install(FILES ${CMAKE_BINARY_DIR}/taktwerk.htb DESTINATION ${TAKTWERK_DATA_DIR})
else()
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/help/ DESTINATION ${TAKTWERK_DATA_DIR}/help)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/docs/man/taktwerk.1 ${CMAKE_SOURCE_DIR}/docs/man/taktwerk-wave.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/tkw-format.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/taktwerk)

# The Debian package: runtime dependencies computed by dpkg-shlibdeps from the
# installed binaries, not listed by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME taktwerk)
set(CPACK_PACKAGE_VENDOR "Vesker Software")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drum machine: a step sequencer with twenty built-in drums")
set(CPACK_PACKAGE_DESCRIPTION "TAKTwerk is a desktop drum machine: one window with a grid of twenty instrument
rows by 8, 16 or 32 steps, a volume and a pan slider for each row, a tempo knob
and four painted colour schemes. Patterns are saved as .tkw files that carry
their sounds with them; taktwerk-wave converts, renders and plays wave files
from the command line.")
set(CPACK_PACKAGE_CONTACT "Vesker Software <taktwerk@veskersoftware.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
