# The threaded code's tests again under ThreadSanitizer: the command queue,
# the mixer and its callback, the wave devices, the timer, the step clock,
# the engine's conversion to the output's rate, and the MIDI client with its
# reader, clock and process threads.
# Their sources are built a second time with the sanitizer into one program;
# the rest of the tree stays as it is.
option(TAKTWERK_TSAN "Run the threaded code's tests under ThreadSanitizer" ON)
if(NOT TAKTWERK_TSAN)
  return()
endif()
set(_src ${CMAKE_SOURCE_DIR}/src)
file(GLOB _tsan_sources CONFIGURE_DEPENDS
  ${_src}/platform/msgwin/*.cpp ${_src}/platform/mmtimer/*.cpp ${_src}/platform/waveio/*.cpp
  ${_src}/platform/kernel/*.cpp ${_src}/platform/shared/*.cpp)
# The engine converts samples to the output's rate on several threads: it
# comes with the wave layer and the codecs it converts through.
file(GLOB _tsan_engine_sources CONFIGURE_DEPENDS
  ${_src}/sound/*.cpp ${_src}/wave/*.cpp ${_src}/platform/acm/*.cpp ${_src}/platform/mmio/*.cpp
  ${_src}/platform/resources/*.cpp)
list(APPEND _tsan_sources
  ${_src}/platform/dsound/Mixer.cpp ${_src}/platform/dsound/PeakLimiter.cpp ${_src}/platform/dsound/SoundBuffer.cpp
  ${_src}/platform/dsound/SoundDevice.cpp ${_src}/platform/dsound/SdlAudio.cpp ${_src}/platform/dsound/DSoundApi.cpp
  ${_src}/model/StepClock.cpp ${_tsan_engine_sources} ${CMAKE_BINARY_DIR}/resources_data.cpp)
file(GLOB _tsan_midi_sources CONFIGURE_DEPENDS ${_src}/midi/*.cpp)
list(APPEND _tsan_sources ${_tsan_midi_sources})
set(_u ${CMAKE_CURRENT_SOURCE_DIR}/unit)
add_executable(taktwerk_tsan_tests ${_tsan_sources} ${CMAKE_CURRENT_SOURCE_DIR}/tsan/TsanOptions.cpp
  ${_u}/CommandQueueTest.cpp ${_u}/MixerTest.cpp ${_u}/WaveIoTest.cpp ${_u}/TimerTest.cpp ${_u}/StepClockTest.cpp
  ${_u}/EngineMixRateTest.cpp ${_u}/MidiJackTest.cpp ${_u}/ClockFollowerTest.cpp)
# The resources' source is made by the platform library's rule, which this
# folder cannot see: in a fresh tree it must exist before this target builds.
add_dependencies(taktwerk_tsan_tests taktwerk_platform)
# The include roots of the layers the sources come from, without their code.
foreach(_layer platform wave sound model midi)
  target_include_directories(taktwerk_tsan_tests PRIVATE ${CMAKE_BINARY_DIR}/include/${_layer})
endforeach()
target_compile_options(taktwerk_tsan_tests PRIVATE -fsanitize=thread -g -O1)
target_link_options(taktwerk_tsan_tests PRIVATE -fsanitize=thread)
target_link_libraries(taktwerk_tsan_tests PRIVATE taktwerk_test_support PkgConfig::SDL2 PkgConfig::ALSA PkgConfig::JACK
  Threads::Threads ${CMAKE_DL_LIBS} rt
  PkgConfig::SOXR PkgConfig::MPG123 ${GSM_LIBRARY} taktwerk_resource_ids GTest::gtest GTest::gtest_main)
target_include_directories(taktwerk_tsan_tests PRIVATE ${GSM_INCLUDE_DIR} ${SNDFILE_INCLUDE_DIRS} ${FLAC_INCLUDE_DIRS})
target_compile_definitions(taktwerk_tsan_tests PRIVATE TAKTWERK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  TAKTWERK_VERSION="${PROJECT_VERSION}" TAKTWERK_TSAN_BUILD=1)
target_compile_definitions(taktwerk_tsan_tests PRIVATE
  TAKTWERK_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures" TAKTWERK_BINARY_DIR="${CMAKE_BINARY_DIR}")
# A report fails the test (tsan/TsanOptions.cpp); the tests carry a prefix.
# Left out: a test whose check is a window of a few milliseconds, which the
# sanitizer's slower threads miss when the machine is busy.
gtest_discover_tests(taktwerk_tsan_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_PREFIX "tsan."
  TEST_FILTER "-MMTimer.DestroyingWithdrawsPendingPostsAndReleasesTheResolution" TEST_LIST TSAN_TESTS_FOUND
  PROPERTIES LABELS tsan TIMEOUT 300)
taktwerk_test_environment(taktwerk_tsan_tests TSAN_TESTS_FOUND SDL_AUDIODRIVER=dummy GSETTINGS_BACKEND=memory)
