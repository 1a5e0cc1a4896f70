# libFuzzer targets, one for each piece that reads outside input and one for
# the whole run, listed in fuzz/targets.txt (which .ci/fuzz.sh reads too).
# Clang only. .ci/fuzz.sh builds and runs them in a build directory of
# their own.
#
# Included from the top-level CMakeLists.txt when MIGRATION_PLAN_FUZZ is ON,
# after mp_pure and mp_command are defined: the targets link mp_pure, built
# with the fuzzer's instrumentation, and what MP_FUZZ_NEEDS_<piece> and
# MP_FUZZ_SOURCES_<piece> add. Neither brings in the host layer.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "MIGRATION_PLAN_FUZZ needs Clang (libFuzzer); configure with CXX=clang++-14")
endif()

set(MP_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
                       -fno-omit-frame-pointer)
target_compile_options(mp_pure PUBLIC -fsanitize=fuzzer-no-link ${MP_FUZZ_SANITIZERS})

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/targets.txt)
file(STRINGS ${PROJECT_SOURCE_DIR}/fuzz/targets.txt MP_FUZZ_PIECES REGEX "^[a-z0-9_]+$")

if(NOT TARGET mp_nlohmann_json)
  include(${PROJECT_SOURCE_DIR}/cmake/NlohmannJson.cmake)
endif()

# The whole run, through the test doubles and their stand-in digest, its
# JSON read back with the library that reads plans.
set(MP_FUZZ_NEEDS_run mp_command mp_nlohmann_json)
set(MP_FUZZ_SOURCES_run internal/platform/host/fake_host.cc)

set(MP_FUZZ_TARGETS)
foreach(piece IN LISTS MP_FUZZ_PIECES)
  add_executable(fuzz_${piece} fuzz/fuzz_${piece}.cc ${MP_FUZZ_SOURCES_${piece}})
  target_link_libraries(fuzz_${piece} PRIVATE mp_pure ${MP_FUZZ_NEEDS_${piece}})
  target_compile_options(fuzz_${piece} PRIVATE ${MP_WARNINGS})
  target_link_options(fuzz_${piece} PRIVATE -fsanitize=fuzzer ${MP_FUZZ_SANITIZERS})
  list(APPEND MP_FUZZ_TARGETS fuzz_${piece})
endforeach()
add_custom_target(fuzz DEPENDS ${MP_FUZZ_TARGETS})
