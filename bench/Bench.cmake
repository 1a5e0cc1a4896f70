# The benchmarks, run by hand (bash bench/run_bench.sh); CI builds and runs
# only the tests. Included from the top-level CMakeLists.txt when
# MIGRATION_PLAN_BENCH is ON.

find_package(benchmark REQUIRED)

# Micro-benchmarks of the hashing, the JSON writer, quoting, the ordering of
# the catalogue and the catalogue as a whole on an in-memory directory.
add_executable(migration_plan_bench bench/micro_bench.cc)
target_link_libraries(migration_plan_bench PRIVATE mpcore benchmark::benchmark)
target_compile_options(migration_plan_bench PRIVATE ${MP_WARNINGS})
set_target_properties(migration_plan_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The floor for start-up measurements: lists a directory through the same
# host layer and nothing else. Built from the sources, not from mpcore, so it
# does not link libcrypto.
if(NOT WIN32)
  add_executable(migration_plan_list_only
    bench/list_only.cc
    internal/platform/errors/error.cc
    internal/platform/host/host_posix.cc
    internal/platform/host/write_all.cc)
  target_include_directories(migration_plan_list_only PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(migration_plan_list_only PRIVATE ${MP_WARNINGS})
  set_target_properties(migration_plan_list_only PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
