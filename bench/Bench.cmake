# The benchmarks, run by hand (bash bench/run_bench.sh); CI builds and runs
# only the tests. Included from the top-level CMakeLists.txt when
# MIGRATION_PLAN_BENCH is ON.

find_package(benchmark REQUIRED)

# Micro-benchmarks of the hashing, the JSON writer, quoting, the ordering of
# the catalogue, the catalogue as a whole on an in-memory directory, and the
# verify report in each format.
add_executable(migration_plan_bench bench/micro_bench.cc)
target_link_libraries(migration_plan_bench PRIVATE mp_migration_plan mp_reports mp_check mp_native
                      mp_text mp_warnings benchmark::benchmark)
set_target_properties(migration_plan_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The floor: the same work as a text-format run, written plainly on the
# system calls with the same digest library (see bench/list_only.cc). It
# includes system headers itself, which the command's own code leaves to
# the host layer; it is a yardstick, not part of the command.
if(NOT WIN32)
  add_executable(migration_plan_floor bench/list_only.cc)
  target_link_libraries(migration_plan_floor PRIVATE OpenSSL::Crypto mp_warnings)
  set_target_properties(migration_plan_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
