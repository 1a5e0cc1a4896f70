# Release builds: a Linux executable that needs nothing beyond the C library,
# and outputs that are the same byte for byte wherever and whenever they are
# built. Included before any target is defined, as both settings apply to
# every target and the static one must be known to find_package(OpenSSL).

option(MIGRATION_PLAN_STATIC_RUNTIME
  "Link libstdc++, libgcc and libcrypto statically, so the Linux executable needs only the C library"
  OFF)
option(MIGRATION_PLAN_REPRODUCIBLE
  "Keep the source and build paths and the time of the build out of every output"
  OFF)

if(MIGRATION_PLAN_STATIC_RUNTIME AND NOT WIN32)
  # Makes find_package(OpenSSL) pick libcrypto.a (Debian: libssl-dev). A
  # build directory configured before keeps the library it found then in its
  # cache; configure afresh (cmake --fresh) when switching this on.
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  # --as-needed: no DT_NEEDED entry for libraries nothing calls, such as the
  # libdl and libpthread stubs that libcrypto.a asks for.
  add_link_options(-static-libgcc -static-libstdc++ LINKER:--as-needed)
endif()

if(MIGRATION_PLAN_REPRODUCIBLE)
  # Paths in debug information and in __FILE__ become relative. The build
  # directory comes last: it may lie inside the source tree, and the last
  # matching map is the one applied.
  add_compile_options(
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
    -ffile-prefix-map=${CMAKE_BINARY_DIR}=.
    -Wdate-time)
  if(WIN32)
    # PE headers carry a link time stamp unless told otherwise.
    add_link_options(LINKER:--no-insert-timestamp)
  endif()
  # The time stamp of the build comes from SOURCE_DATE_EPOCH, which the
  # compiler (for __DATE__ and __TIME__, which -Wdate-time refuses anyway)
  # and CPack read from the environment; set it to the commit's time.
endif()
