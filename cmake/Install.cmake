# Installation: the executable, its manual page, the JSON schema of its
# report, the bash completion, the README and the licence. On Linux, also the
# Debian package (cmake/Packaging.cmake).
include(GNUInstallDirs)

install(TARGETS migration-plan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES docs/plan.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/migration-plan)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(WIN32)
  # Elsewhere the licence goes in the copyright file (cmake/Packaging.cmake).
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(NOT WIN32)
  # Manual pages are installed compressed. -n leaves the file's name and time
  # out of the gzip header, so the result depends on the page's text alone.
  find_program(MP_GZIP gzip REQUIRED)
  set(MP_MAN_PAGE ${CMAKE_BINARY_DIR}/migration-plan.1.gz)
  add_custom_command(
    OUTPUT ${MP_MAN_PAGE}
    COMMAND ${MP_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/migration-plan.1 > ${MP_MAN_PAGE}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/migration-plan.1
    COMMENT "Compressing the manual page migration-plan(1)"
    VERBATIM)
  add_custom_target(migration-plan-man ALL DEPENDS ${MP_MAN_PAGE})
  install(FILES ${MP_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  install(FILES contrib/bash-completion/migration-plan
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES contrib/lintian/migration-plan
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

  include(cmake/Packaging.cmake)
endif()
