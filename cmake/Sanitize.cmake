# AddressSanitizer and UndefinedBehaviorSanitizer for every target of the
# build, the unit tests and their GoogleTest main included. Any finding ends
# the process (no recovery), so a test that trips one fails.
#
# Included from the top-level CMakeLists.txt before the first target is
# defined; directory-wide options reach every target made after them.
if(MIGRATION_PLAN_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "MIGRATION_PLAN_SANITIZE needs GCC or Clang")
  endif()
  if(CMAKE_CROSSCOMPILING)
    # mingw-w64 has no sanitizer runtimes.
    message(FATAL_ERROR "MIGRATION_PLAN_SANITIZE is for native builds only")
  endif()
  set(MP_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${MP_SANITIZE_FLAGS} -fno-omit-frame-pointer)
  add_link_options(${MP_SANITIZE_FLAGS})
endif()
