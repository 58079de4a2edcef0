# Wave output and input open SDL2 devices of their own.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(${_platform_lib} PUBLIC PkgConfig::SDL2)
