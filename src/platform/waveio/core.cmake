# Wave output and input open SDL2 devices of their own. SDL is opened when a
# device is first wanted (SdlOnDemand.cpp), so only its headers are taken
# here; what runs without sound never maps it. (The imported target is for
# those who link SDL itself: the mixer module and its tests.)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_include_directories(${_platform_lib} PUBLIC ${SDL2_INCLUDE_DIRS})
target_link_libraries(${_platform_lib} PUBLIC ${CMAKE_DL_LIBS})
