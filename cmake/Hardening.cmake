# The hardening a Debian build gets (stack protector, format checks,
# _FORTIFY_SOURCE, read-only relocations bound at load), taken from
# dpkg-buildflags where it is there; optimisation and debug flags stay the
# build type's own.
option(TAKTWERK_HARDENING "Build with the distribution's hardening flags" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(TAKTWERK_HARDENING AND DPKG_BUILDFLAGS)
  foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${DPKG_BUILDFLAGS} --get ${_kind}
      OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(_flags UNIX_COMMAND "${_flags}")
    list(FILTER _flags EXCLUDE REGEX "^-g|^-O|^-ffile-prefix-map=|^-fdebug-prefix-map=")
    if(_kind STREQUAL LDFLAGS)
      add_link_options(${_flags})
    else()
      add_compile_options(${_flags})
    endif()
  endforeach()
elseif(TAKTWERK_HARDENING)
  add_compile_options(-fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
