# Cross-compiling for 64-bit Windows with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix), running the results under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MP_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix-threads variant: GoogleTest needs std::thread and std::mutex,
# which the win32-threads variant of this compiler lacks.
set(CMAKE_C_COMPILER ${MP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MP_MINGW_TRIPLE}-windres)

# Headers and libraries come from the target's sysroot only; programs
# (python, the code generators) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests, test discovery and the end-to-end table run the .exe files through
# this. Searched on the build machine, outside the find root.
find_program(MP_WINE NAMES wine wine64 NO_CMAKE_FIND_ROOT_PATH)
if(MP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MP_WINE})
else()
  message(WARNING "wine not found: the Windows tests cannot run on this machine")
endif()
