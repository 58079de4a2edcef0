# Sound files other than WAV are read and written through libsndfile; the
# tempo of a FLAC file is added to its comments with libFLAC. The includer
# names the library they go into.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
target_link_libraries(${_wave_lib} PUBLIC PkgConfig::SNDFILE PkgConfig::FLAC)
