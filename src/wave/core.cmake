# Sound files other than WAV are read and written through libsndfile; the
# tempo of a FLAC file is added to its comments with libFLAC. Both are opened
# on first use (SndFileOnDemand.cpp), so only their headers are taken here.
# The includer names the library they go into.
pkg_check_modules(SNDFILE REQUIRED sndfile)
pkg_check_modules(FLAC REQUIRED flac)
target_include_directories(${_wave_lib} PUBLIC ${SNDFILE_INCLUDE_DIRS} ${FLAC_INCLUDE_DIRS})
target_link_libraries(${_wave_lib} PUBLIC ${CMAKE_DL_LIBS})
