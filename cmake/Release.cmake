# Release builds: a Linux executable that needs nothing from the system it
# runs on, and outputs that are the same byte for byte wherever and whenever
# they are built. Included before any target is defined, as both settings
# apply to every target and the static one must be known to
# find_package(OpenSSL).

if(MIGRATION_PLAN_STATIC_RUNTIME AND NOT WIN32)
  # Makes find_package(OpenSSL) pick libcrypto.a (Debian: libssl-dev). A
  # build directory configured before keeps the library it found then in its
  # cache; configure afresh (cmake --fresh) when switching this on.
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  # A static PIE: no dynamic loader and no shared library to map, bind and
  # relocate at start-up, yet loaded at a random address like any PIE.
  # Everything is compiled with -fPIE, not the -fPIC that
  # POSITION_INDEPENDENT_CODE gives static libraries: -fPIC lets every global
  # function be interposed and so keeps small ones from being inlined.
  # Not together with -static-libstdc++ or -static-libgcc, whose
  # "-Bstatic ... -Bdynamic" wrapping makes the linker take libc.so and
  # gives an executable that crashes at its first call into the C library;
  # -static-pie alone links every library statically. docs/performance.md
  # ("Start-up: a static PIE") has the measurements and the story.
  add_compile_options(-fPIE)
  add_link_options(-static-pie)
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
