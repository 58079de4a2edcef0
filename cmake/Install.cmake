# Where everything goes on `cmake --install` and in the Debian package. The
# prefix is relocatable: the program finds its sound module through its own
# path (bin/../lib/<triplet>/taktwerk) and its data under share/taktwerk.
include(GNUInstallDirs)

# Who makes the package and where it lives; a distribution sets its own.
set(TAKTWERK_MAINTAINER "Vesker Software <taktwerk@veskersoftware.invalid>" CACHE STRING
  "Maintainer of the package: Name <address>")
set(TAKTWERK_HOMEPAGE "https://www.veskersoftware.example/taktwerk/" CACHE STRING
  "Home page of the program (ends with /)")
set(TAKTWERK_APPSTREAM_ID com.veskersoftware.TAKTwerk)
target_compile_definitions(taktwerk_app PRIVATE TAKTWERK_HOMEPAGE="${TAKTWERK_HOMEPAGE}")
string(REGEX REPLACE "^.*<([^>]+)>.*$" "\\1" TAKTWERK_CONTACT_ADDRESS "${TAKTWERK_MAINTAINER}")

# A private module, not a shared library: a folder of its own under the
# architecture's library folder, which needs no ldconfig.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(TAKTWERK_MODULE_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/taktwerk)
else()
  set(TAKTWERK_MODULE_DIR lib/taktwerk)
endif()
target_compile_definitions(taktwerk_sound PRIVATE TAKTWERK_MODULE_DIR="${TAKTWERK_MODULE_DIR}")
set(TAKTWERK_DATA_DIR ${CMAKE_INSTALL_DATADIR}/taktwerk)
set(TAKTWERK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/taktwerk)

install(TARGETS taktwerk taktwerk-wave RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS taktwerk-dsound LIBRARY DESTINATION ${TAKTWERK_MODULE_DIR})
# The compiler's .comment notes are of no use in an installed binary.
if(CMAKE_OBJCOPY)
  foreach(_f ${CMAKE_INSTALL_BINDIR}/taktwerk ${CMAKE_INSTALL_BINDIR}/taktwerk-wave
             ${TAKTWERK_MODULE_DIR}/taktwerk-dsound.so)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_f}\" COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

# The desktop: menu entry, the pattern type, the software centre's entry and
# the icons of both, drawn at each size and once as a scalable picture.
install(FILES ${CMAKE_SOURCE_DIR}/data/taktwerk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/taktwerk-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME taktwerk.xml)
configure_file(${CMAKE_SOURCE_DIR}/data/taktwerk.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/data/${TAKTWERK_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/${TAKTWERK_APPSTREAM_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${TAKTWERK_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The help book (Help looks for it in share/taktwerk beside bin), when the
# build makes one; else the manual's pages as they are.
if(TARGET helpbook)
  install(FILES ${CMAKE_BINARY_DIR}/taktwerk.htb DESTINATION ${TAKTWERK_DATA_DIR})
else()
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/help/ DESTINATION ${TAKTWERK_DATA_DIR}/help)
endif()

# Man pages and the changelog go compressed (gzip -9n: no name, no time, so
# the same build makes the same bytes). The pages take the version and the
# date of the latest changelog entry.
configure_file(${CMAKE_SOURCE_DIR}/data/changelog.in ${CMAKE_BINARY_DIR}/data/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/copyright.in ${CMAKE_BINARY_DIR}/data/copyright @ONLY)
file(STRINGS ${CMAKE_BINARY_DIR}/data/changelog _trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH "([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])" _date "${_trailer}")
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months "${CMAKE_MATCH_2}" _month)
math(EXPR _month "${_month} + 1")
if(_month LESS 10)
  set(_month 0${_month})
endif()
set(TAKTWERK_RELEASE_DATE "${CMAKE_MATCH_3}-${_month}-${CMAKE_MATCH_1}")
find_program(GZIP_PROGRAM gzip REQUIRED)
set(_packed "")
foreach(_page taktwerk taktwerk-wave)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${_page}.1 ${CMAKE_BINARY_DIR}/man/${_page}.1 @ONLY)
  list(APPEND _packed ${CMAKE_BINARY_DIR}/man/${_page}.1)
endforeach()
list(APPEND _packed ${CMAKE_BINARY_DIR}/data/changelog)
set(_packed_gz "")
foreach(_f ${_packed})
  add_custom_command(OUTPUT ${_f}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${_f}
    DEPENDS ${_f}
    COMMENT "Compressing ${_f}")
  list(APPEND _packed_gz ${_f}.gz)
endforeach()
add_custom_target(packed_docs ALL DEPENDS ${_packed_gz})
install(FILES ${CMAKE_BINARY_DIR}/man/taktwerk.1.gz ${CMAKE_BINARY_DIR}/man/taktwerk-wave.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
configure_file(${CMAKE_SOURCE_DIR}/data/lintian-overrides.in ${CMAKE_BINARY_DIR}/data/lintian-overrides @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME taktwerk)
install(FILES ${CMAKE_BINARY_DIR}/data/changelog.gz ${CMAKE_BINARY_DIR}/data/copyright
  ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/tkw-format.md
  DESTINATION ${TAKTWERK_DOC_DIR})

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
set(CPACK_PACKAGE_CONTACT "${TAKTWERK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAKTWERK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAKTWERK_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Libraries opened on first use are in no binary's NEEDED list, so
# dpkg-shlibdeps cannot see them: their packages' own shlibs entries say
# what to depend on.
find_program(DPKG_QUERY dpkg-query)
set(_on_demand_depends "")
foreach(_lib SDL2:libSDL2-2.0:0 sndfile:libsndfile:1 FLAC:libFLAC:12)
  string(REPLACE ":" ";" _lib "${_lib}")
  list(GET _lib 0 _name)
  list(GET _lib 1 _stem)
  list(GET _lib 2 _soversion)
  find_library(_path_${_name} NAMES ${_stem}.so.${_soversion} ${_name})
  if(DPKG_QUERY AND _path_${_name})
    file(REAL_PATH ${_path_${_name}} _real)
    execute_process(COMMAND ${DPKG_QUERY} -S ${_real} OUTPUT_VARIABLE _owner ERROR_QUIET)
    string(REGEX REPLACE ":[^:]*$" "" _owner "${_owner}")
    string(REGEX REPLACE ":.*$" "" _pkg "${_owner}")
    execute_process(COMMAND ${DPKG_QUERY} --control-show ${_owner} shlibs OUTPUT_VARIABLE _shlibs ERROR_QUIET)
    if(_shlibs MATCHES "(^|\n)${_stem} ${_soversion} ([^\n]+)")
      list(APPEND _on_demand_depends "${CMAKE_MATCH_2}")
    elseif(_pkg)
      list(APPEND _on_demand_depends "${_pkg}")
    endif()
  endif()
endforeach()
list(JOIN _on_demand_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
