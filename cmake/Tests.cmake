# One unit-test binary for every library, and the script-driven tables that
# run the built executables.

if(CMAKE_CROSSCOMPILING)
  # No GoogleTest package for the target: build it from the sources.
  set(MP_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${MP_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Newer GoogleTest releases define the namespaced name themselves.
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()

# The one unit-test binary, with every library and the test doubles.
add_executable(migration_plan_tests)
target_link_libraries(migration_plan_tests PRIVATE
  mp_migration_plan mp_migration_plan_verify mp_check mp_layouts mp_reports mp_native mp_fakes mp_text mp_warnings
  GTest::gtest_main)
if(WIN32)
  target_link_options(migration_plan_tests PRIVATE -static -static-libgcc -static-libstdc++)
endif()

# add_unit_test(SOURCE... [LIBRARIES LIBRARY...]): sources of the one
# unit-test binary, and what they need beyond the program's own libraries.
function(add_unit_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "LIBRARIES")
  target_sources(migration_plan_tests PRIVATE ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(migration_plan_tests PRIVATE ${arg_LIBRARIES})
endfunction()

add_unit_test(cmd/migration-plan-verify/options_test.cc)
add_unit_test(internal/check/baseline_test.cc)
add_unit_test(internal/check/compare_test.cc)
add_unit_test(internal/reports/text_json_report_test.cc)
add_unit_test(internal/reports/review_reports_test.cc LIBRARIES mp_nlohmann_json)
# Under qemu-user the test binary cannot start programs of its own
# architecture (the system has no binfmt entry for them), and a failed exec
# reads as an exit status of 127; nor does qemu-user here start a thread,
# which -base uses: those cases are skipped there.
if(CMAKE_CROSSCOMPILING AND NOT WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
  target_compile_definitions(migration_plan_tests PRIVATE MIGRATION_PLAN_TEST_UNDER_QEMU=1)
endif()
# The version the SARIF log must report.
target_compile_definitions(migration_plan_tests PRIVATE
                           MIGRATION_PLAN_TEST_VERSION="${PROJECT_VERSION}")
add_unit_test(internal/check/rules_test.cc)
add_unit_test(internal/layouts/git_tree_test.cc)
add_unit_test(internal/layouts/golang_migrate_test.cc)
add_unit_test(internal/layouts/flyway_test.cc)
add_unit_test(internal/layouts/goose_test.cc internal/layouts/dbmate_test.cc)
add_unit_test(internal/layouts/sqlx_test.cc)
add_unit_test(internal/layouts/supabase_test.cc)
add_unit_test(internal/layouts/diesel_test.cc internal/layouts/prisma_test.cc)
add_unit_test(internal/layouts/drizzle_test.cc internal/layouts/atlas_test.cc)
add_unit_test(cmd/migration-plan-verify/run_test.cc)
add_unit_test(cmd/migration-plan/json_report_test.cc)
add_unit_test(cmd/migration-plan/options_test.cc)
add_unit_test(cmd/migration-plan/report_test.cc)
add_unit_test(cmd/migration-plan/rfc3339_test.cc)
add_unit_test(cmd/migration-plan/run_test.cc)
add_unit_test(internal/platform/cli/flags_test.cc)
add_unit_test(internal/platform/cli/json_writer_test.cc)
add_unit_test(internal/platform/errors/error_test.cc)
add_unit_test(internal/platform/host/command_line_test.cc)
add_unit_test(internal/platform/host/path_test.cc)
add_unit_test(internal/platform/host/utf16_test.cc)
add_unit_test(internal/platform/migrations/plan_test.cc)
add_unit_test(internal/platform/native/sha256_test.cc)
add_unit_test(internal/platform/text/quote_test.cc)
add_unit_test(internal/platform/text/trim_test.cc)
add_unit_test(internal/platform/text/unicode_test.cc)
add_unit_test(internal/platform/text/utf8_test.cc)
# The host contract against the real host of the build, with the stream
# swapping of that host.
add_unit_test(internal/platform/native/host_test.cc)
if(WIN32)
  add_unit_test(internal/platform/native/stdout_swap_windows.cc
                internal/platform/native/console_windows_test.cc)
  set_source_files_properties(internal/platform/native/stdout_swap_windows.cc
                              internal/platform/native/console_windows_test.cc PROPERTIES
                              COMPILE_DEFINITIONS "${MP_WINDOWS_DEFINITIONS}")
else()
  add_unit_test(internal/platform/native/stdout_swap_posix.cc)
endif()

# The compiled Unicode tables against ICU, for every code point. ICU exists
# only on the build machine, so this runs in the native build.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(ICU 72 COMPONENTS uc)
  if(ICU_FOUND)
    add_unit_test(internal/platform/text/unicode_icu_test.cc LIBRARIES ICU::uc)
  else()
    message(WARNING "ICU not found: the Unicode tables are not checked against it")
  endif()
endif()

include(GoogleTest)
gtest_discover_tests(migration_plan_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)
if(WIN32)
  set(MP_E2E_STYLE windows)
else()
  set(MP_E2E_STYLE posix)
endif()

# --- the JSON report against its schema --------------------------------------
# check_schema.py: documents the schema must accept or refuse, then a few
# directories run by the end-to-end loop with the schema as their check.
# The check needs the jsonschema module. The interpreter found above may be
# a pyenv or virtual-environment one without it while the system one has it
# from its package, so take the first candidate that can import it, the
# system one first. MP_SCHEMA_PYTHON names one outright. With none found
# the test still runs, and fails saying what is missing.
set(MP_SCHEMA_PYTHON "" CACHE FILEPATH "Python interpreter with the jsonschema module")
if(MP_SCHEMA_PYTHON)
  set(mp_schema_python "${MP_SCHEMA_PYTHON}")
else()
  set(mp_schema_candidates)
  if(EXISTS /usr/bin/python3)
    list(APPEND mp_schema_candidates /usr/bin/python3)
  endif()
  list(APPEND mp_schema_candidates "${Python3_EXECUTABLE}")
  unset(mp_schema_python)
  foreach(candidate IN LISTS mp_schema_candidates)
    execute_process(COMMAND "${candidate}" -c "import jsonschema"
                    RESULT_VARIABLE mp_schema_import OUTPUT_QUIET ERROR_QUIET)
    if(mp_schema_import EQUAL 0)
      set(mp_schema_python "${candidate}")
      break()
    endif()
  endforeach()
  if(NOT mp_schema_python)
    list(GET mp_schema_candidates 0 mp_schema_python)
    message(WARNING "No Python interpreter here imports jsonschema: json_schema will fail "
                    "until one does (install python3-jsonschema, or set MP_SCHEMA_PYTHON)")
  endif()
endif()
# add_script_test(NAME SCRIPT [SCHEMA] [VERIFY] [BINARY TARGET] [ARGS ...]):
# a test run by a Python script of tests/ against a built executable
# (migration-plan unless BINARY names another), with the host's path style
# and the emulator that runs it. VERIFY adds --plan-binary, the built
# migration-plan, for scripts that make baselines with it; SCHEMA runs the
# script with the interpreter that has jsonschema. The scripts run the
# interpreter by its path, not as the imported target Python3::Interpreter:
# ctest puts CMAKE_CROSSCOMPILING_EMULATOR in front of every executable
# target, and wine must start only the .exe.
function(add_script_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "SCHEMA;VERIFY" "BINARY" "ARGS")
  if(NOT arg_BINARY)
    set(arg_BINARY migration-plan)
  endif()
  set(python "${Python3_EXECUTABLE}")
  if(arg_SCHEMA)
    set(python "${mp_schema_python}")
  endif()
  set(extra)
  if(arg_VERIFY)
    set(extra --plan-binary $<TARGET_FILE:migration-plan>)
  endif()
  add_test(NAME ${name}
    COMMAND "${python}" ${PROJECT_SOURCE_DIR}/tests/${script}
            --binary $<TARGET_FILE:${arg_BINARY}> ${extra}
            --style ${MP_E2E_STYLE}
            --emulator "${CMAKE_CROSSCOMPILING_EMULATOR}"
            ${arg_ARGS})
endfunction()

# The end-to-end table of migration-plan.
add_script_test(e2e e2e/run_e2e.py)
# Its JSON report against the schema: documents the schema must accept or
# refuse, then directories run by the end-to-end loop with the schema as
# their check.
add_script_test(json_schema json/check_schema.py SCHEMA)
# Fault cases end to end: refused and closed standard streams, a reader
# that leaves early, very large directories, the longest names and paths,
# names JSON must escape, permissions.
add_script_test(e2e_faults e2e/run_faults.py)
# migration-plan-verify: its end-to-end table (with baselines migration-plan
# writes) and its JSON report against its schema.
add_script_test(e2e_verify e2e/run_verify.py VERIFY BINARY migration-plan-verify)
add_script_test(verify_schema json/check_verify_schema.py SCHEMA VERIFY BINARY migration-plan-verify)
# -base against real git repositories made in the test: branches, a merge,
# shallow clones, subdirectories, several directories, renames, known
# findings.
# qemu-user as this machine has it starts no thread (a program that starts
# one waits for ever), and -base reads git on a thread of its own: the
# arm64 build leaves the table out.
if(NOT CMAKE_CROSSCOMPILING OR WIN32)
  add_script_test(e2e_git e2e/run_git.py BINARY migration-plan-verify)
endif()
# Every report case of that table again as a SARIF log, checked by the SARIF
# multitool that tools/install-deps.sh sarif installs from npm; the test
# fails, saying so, while it is missing.
set(MP_SARIF_MULTITOOL
    "${PROJECT_SOURCE_DIR}/build/.npm/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
    CACHE FILEPATH "the SARIF multitool binary (@microsoft/sarif-multitool-linux)")
add_script_test(sarif_valid e2e/validate_sarif.py VERIFY BINARY migration-plan-verify
                ARGS --multitool "${MP_SARIF_MULTITOOL}")
set_tests_properties(sarif_valid PROPERTIES TIMEOUT 900)
# -layout drizzle against drizzle-orm's own migrator on SQLite: the script
# installs the npm packages once beside the binary, and skips (77) without
# node or without the registry. Like dbmate's below, it checks the rules
# against the runner, so the sanitizer build leaves it out.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND NOT MIGRATION_PLAN_SANITIZE)
  add_test(NAME drizzle_differential
    COMMAND ${PROJECT_SOURCE_DIR}/tools/drizzle_differential.sh $<TARGET_FILE:migration-plan-verify>)
  set_tests_properties(drizzle_differential PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
endif()

# The sessions README.md and the manual pages show, run on fixtures that
# match them: the output and the status must be what the text shows.
if(NOT CMAKE_CROSSCOMPILING)
  add_script_test(doc_examples e2e/doc_examples.py VERIFY BINARY migration-plan-verify)
endif()

# The Markdown summary rendered by cmark-gfm with GitHub's table and autolink
# extensions: hostile names read as distinct plain text, a long report stays
# within its budget. Names with line breaks exist only on POSIX; the test
# skips itself without cmark-gfm (tools/install-deps.sh test).
if(NOT WIN32)
  add_script_test(markdown_render e2e/render_markdown.py BINARY migration-plan-verify)
  set_tests_properties(markdown_render PROPERTIES SKIP_RETURN_CODE 77)
endif()

# The dbmate layout against dbmate itself (from npm, pinned, under the
# build directory) on SQLite: a skip where it cannot be installed.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND NOT MIGRATION_PLAN_SANITIZE)
  add_test(NAME dbmate_differential
    COMMAND "${Python3_EXECUTABLE}" ${PROJECT_SOURCE_DIR}/tools/dbmate_differential.py
            --binary $<TARGET_FILE:migration-plan-verify> --cache ${CMAKE_BINARY_DIR}/.npm-dbmate)
  set_tests_properties(dbmate_differential PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()

# The GitHub Action's steps run as the runner runs them, on fixture
# repositories with drift and without; they need bash and PyYAML, and take
# the built command through the action's binary input instead of building.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  add_script_test(github_action e2e/run_action.py VERIFY BINARY migration-plan-verify)
endif()

# Console output under wine needs a terminal, which ctest does not give: the
# console cases skip themselves in the unit-test run, and run here on one.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  add_script_test(console_output e2e/on_terminal.py BINARY migration_plan_tests
                  ARGS --filter "ConsoleTest.*")
endif()
