# The codecs' libraries: libsoxr for rate conversion, libmpg123 for MPEG
# layer 3, libgsm (no pkg-config file) for GSM 6.10.
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
find_path(GSM_INCLUDE_DIR gsm/gsm.h REQUIRED)
find_library(GSM_LIBRARY gsm REQUIRED)
target_include_directories(${_platform_lib} PRIVATE ${GSM_INCLUDE_DIR})
target_link_libraries(${_platform_lib} PUBLIC PkgConfig::SOXR PkgConfig::MPG123 ${GSM_LIBRARY})
