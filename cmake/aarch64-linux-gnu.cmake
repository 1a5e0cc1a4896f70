# Cross-compiling for Linux arm64 with Debian's g++-aarch64-linux-gnu, running
# the results under qemu-aarch64 (Debian: qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(MP_ARM64_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${MP_ARM64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${MP_ARM64_TRIPLE}-g++)

# The compiler's own sysroot is /usr/aarch64-linux-gnu; the target's other
# libraries (libssl-dev:arm64) come from Debian multiarch under /usr, in
# /usr/lib/aarch64-linux-gnu and /usr/include/aarch64-linux-gnu, which the
# compiler and linker search already. Programs (python, gzip) come from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MP_ARM64_TRIPLE} /usr)
set(CMAKE_LIBRARY_ARCHITECTURE ${MP_ARM64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# FindOpenSSL asks pkg-config first, which would answer with the build
# machine's libcrypto: point it at the target's .pc files alone.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${MP_ARM64_TRIPLE}/pkgconfig:/usr/share/pkgconfig)

# Tests, test discovery and the end-to-end tables run the arm64 executables
# through this. -L makes qemu look up the dynamic loader, and every file the
# program opens, under the cross sysroot first: the loader and libstdc++ of
# the cross toolchain live there. Searched on the build machine.
find_program(MP_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static NO_CMAKE_FIND_ROOT_PATH)
if(MP_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MP_QEMU_AARCH64} -L /usr/${MP_ARM64_TRIPLE})
else()
  message(WARNING "qemu-aarch64 not found: the arm64 tests cannot run on this machine")
endif()
