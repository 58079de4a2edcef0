# Wave output and input open SDL2 devices of their own.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(taktwerk_core PUBLIC PkgConfig::SDL2)
