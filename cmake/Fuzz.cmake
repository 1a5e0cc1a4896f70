# libFuzzer targets, one for each piece that reads outside input and one for
# the whole run, listed in fuzz/targets.txt (which .ci/fuzz.sh reads too).
# Clang only. .ci/fuzz.sh builds and runs them in a build directory of
# their own.
#
# Included from the top-level CMakeLists.txt when MIGRATION_PLAN_FUZZ is ON,
# before the first target: every library is built with the fuzzer's
# instrumentation. mp_add_fuzz_targets(), called once the libraries exist,
# adds fuzz_NAME for each line of fuzz/targets.txt, linked with every
# library but the native host.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "MIGRATION_PLAN_FUZZ needs Clang (libFuzzer); configure with CXX=clang++-14")
endif()

set(MP_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
                       -fno-omit-frame-pointer)
add_compile_options(-fsanitize=fuzzer-no-link ${MP_FUZZ_SANITIZERS})

function(mp_add_fuzz_targets)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/targets.txt)
  file(STRINGS ${PROJECT_SOURCE_DIR}/fuzz/targets.txt pieces REGEX "^[a-z0-9_]+$")
  set(targets)
  foreach(piece IN LISTS pieces)
    add_executable(fuzz_${piece} fuzz/fuzz_${piece}.cc)
    # Static libraries: each target takes only what it calls.
    target_link_libraries(fuzz_${piece} PRIVATE
      mp_migration_plan mp_migration_plan_verify mp_check mp_layouts mp_reports mp_fakes mp_text mp_nlohmann_json mp_warnings)
    target_link_options(fuzz_${piece} PRIVATE -fsanitize=fuzzer ${MP_FUZZ_SANITIZERS})
    list(APPEND targets fuzz_${piece})
  endforeach()
  add_custom_target(fuzz DEPENDS ${targets})
endfunction()
