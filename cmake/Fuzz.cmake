# libFuzzer targets, one for each piece that reads outside input: the
# command line, the quoting of diagnostics, the JSON string writer, the path
# rules and the trimming of -dir. Clang only. .ci/fuzz.sh builds and runs
# them in a build directory of their own.
#
# They link a library of the pure modules alone, so the fuzz build needs
# neither the host layer nor OpenSSL.
option(MIGRATION_PLAN_FUZZ "Build the libFuzzer targets (needs Clang)" OFF)

if(MIGRATION_PLAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MIGRATION_PLAN_FUZZ needs Clang (libFuzzer); configure with CXX=clang++-14")
  endif()

  set(MP_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
                         -fno-omit-frame-pointer)
  add_library(mpfuzzcore STATIC ${MP_PURE_SOURCES})
  target_include_directories(mpfuzzcore PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(mpfuzzcore PRIVATE ${MP_WARNINGS}
                         PUBLIC -fsanitize=fuzzer-no-link ${MP_FUZZ_SANITIZERS})

  set(MP_FUZZ_TARGETS)
  foreach(piece options quote json_string path trim)
    add_executable(fuzz_${piece} fuzz/fuzz_${piece}.cc)
    target_link_libraries(fuzz_${piece} PRIVATE mpfuzzcore)
    target_compile_options(fuzz_${piece} PRIVATE ${MP_WARNINGS})
    target_link_options(fuzz_${piece} PRIVATE -fsanitize=fuzzer ${MP_FUZZ_SANITIZERS})
    list(APPEND MP_FUZZ_TARGETS fuzz_${piece})
  endforeach()
  add_custom_target(fuzz DEPENDS ${MP_FUZZ_TARGETS})
endif()
