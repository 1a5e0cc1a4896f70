# nlohmann-json (Debian: nlohmann-json3-dev), header-only, for reading
# plan documents back. Its headers include one another as <nlohmann/...>,
# so the compiler needs a directory that holds "nlohmann"; on Debian that
# is /usr/include, which the Windows cross build must never see (the build
# machine's C library headers would stand in for mingw's). So the build
# tree gets an include directory of its own that holds only a link named
# nlohmann to the headers' directory: nothing is copied, and nothing else
# of /usr/include comes with it.
#
# MP_NLOHMANN_JSON_DIR names the headers' directory (the one that holds
# json.hpp) when it is somewhere else.
set(MP_NLOHMANN_JSON_DIR "" CACHE PATH "Directory of the nlohmann-json headers (holding json.hpp)")
if(NOT MP_NLOHMANN_JSON_DIR)
  # Looked for on the build machine, outside any cross build's find root.
  find_path(mp_nlohmann_json_found json.hpp
    PATHS /usr/include/nlohmann /usr/local/include/nlohmann
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT mp_nlohmann_json_found)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev, "
                        "or set MP_NLOHMANN_JSON_DIR to the directory holding json.hpp")
  endif()
  set(MP_NLOHMANN_JSON_DIR "${mp_nlohmann_json_found}")
endif()

set(mp_nlohmann_include "${CMAKE_BINARY_DIR}/nlohmann-json-include")
file(MAKE_DIRECTORY "${mp_nlohmann_include}")
file(CREATE_LINK "${MP_NLOHMANN_JSON_DIR}" "${mp_nlohmann_include}/nlohmann" SYMBOLIC)

add_library(mp_nlohmann_json INTERFACE)
target_include_directories(mp_nlohmann_json SYSTEM INTERFACE "${mp_nlohmann_include}")
# No stream input or output: the program reads documents from memory, and
# keeps <iostream>'s start-up work out.
target_compile_definitions(mp_nlohmann_json INTERFACE JSON_NO_IO=1)
