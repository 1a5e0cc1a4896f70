# Installation: the two executables, migration-plan and
# migration-plan-verify, with their manual pages, the JSON schemas of their
# reports and their bash completions, the README, the runners' layouts and
# the licence. On Linux, also the Debian package (cmake/Packaging.cmake).
include(GNUInstallDirs)

install(TARGETS migration-plan migration-plan-verify RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES docs/plan.schema.json docs/verify.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/migration-plan)
install(FILES README.md docs/layouts.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(WIN32)
  # Elsewhere the licence goes in the copyright file (cmake/Packaging.cmake).
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(NOT WIN32)
  # Manual pages are installed compressed. -n leaves the file's name and time
  # out of the gzip header, so the result depends on the page's text alone.
  find_program(MP_GZIP gzip REQUIRED)
  set(MP_MAN_PAGES)
  foreach(command migration-plan migration-plan-verify)
    set(page ${CMAKE_BINARY_DIR}/${command}.1.gz)
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${MP_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/${command}.1 > ${page}
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/${command}.1
      COMMENT "Compressing the manual page ${command}(1)"
      VERBATIM)
    list(APPEND MP_MAN_PAGES ${page})
  endforeach()
  add_custom_target(migration-plan-man ALL DEPENDS ${MP_MAN_PAGES})
  install(FILES ${MP_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  install(FILES contrib/bash-completion/migration-plan contrib/bash-completion/migration-plan-verify
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES contrib/lintian/migration-plan
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

  include(cmake/Packaging.cmake)
endif()
