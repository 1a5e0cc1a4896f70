# The Debian package: cpack -G DEB, or cmake --workflow --preset release.
# Its dependencies come from dpkg-shlibdeps (Debian: dpkg-dev), which also
# needs the file utility.

set(MIGRATION_PLAN_PACKAGE_MAINTAINER
  "migration-plan maintainers <maintainers@users.noreply.c-seed-eec0c0e7.example>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME migration-plan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MIGRATION_PLAN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "print the migration plan of a directory of SQL migration scripts")
set(CPACK_PACKAGE_DESCRIPTION
  "migration-plan lists the forward scripts (VERSION.up.sql) of a migration
directory in the order they run, each with the SHA-256 checksum of its
contents and whether its rollback script (VERSION.down.sql) exists, as a
text report or as a JSON document. With -require-rollback it exits with
status 2 when a rollback script is missing, so it can gate a CI pipeline.
migration-plan-verify compares the directory with such a plan committed
earlier and exits with status 3 when a script that shipped was edited,
removed or had another put before it.
Both only read the file system; they do not connect to a database.")
# The MIT licence. The DEB generator ignores this; Debian reads the licence
# from the copyright file below.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Release executables carry no debug information to begin with; this drops
# the symbol table as well.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MIGRATION_PLAN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack names the build machine's architecture unless told otherwise.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()

# --- /usr/share/doc/migration-plan: copyright and changelog -----------------
# Debian wants both in every package. The copyright file is in Debian's
# machine-readable format and carries the text of LICENSE, under Debian's
# name for the MIT licence, Expat. The changelog has one entry, for the
# packaged version, dated by SOURCE_DATE_EPOCH when it is set
# (string(TIMESTAMP) reads it), so two builds of a commit stay identical.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE mp_license)
string(FIND "${mp_license}" "Permission is hereby granted" mp_license_start)
if(mp_license_start LESS 0)
  message(FATAL_ERROR "LICENSE: no \"Permission is hereby granted\" to start the licence text at")
endif()
string(SUBSTRING "${mp_license}" ${mp_license_start} -1 mp_license)
string(STRIP "${mp_license}" mp_license)
# One blank before every line; an empty line is written as a full stop.
string(REPLACE "\n" "\n " mp_license " ${mp_license}")
string(REPLACE "\n \n" "\n .\n" MP_LICENSE_TEXT "${mp_license}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

set(MP_COPYRIGHT_STATIC "")
if(MIGRATION_PLAN_STATIC_RUNTIME)
  set(MP_COPYRIGHT_STATIC "
 .
 /usr/bin/migration-plan and /usr/bin/migration-plan-verify are linked
 statically with libcrypto from OpenSSL,
 under the Apache License 2.0 (on Debian systems in
 /usr/share/common-licenses/Apache-2.0), with libstdc++ and libgcc from
 GCC, under the GNU General Public License version 3 with the GCC Runtime
 Library Exception 3.1 (/usr/share/common-licenses/GPL-3), and with the GNU
 C Library, under the GNU Lesser General Public License version 2.1 or
 later (/usr/share/common-licenses/LGPL-2.1). Their copyright holders are
 listed in the copyright files of the Debian packages libssl3, libstdc++6
 and libc6.")
endif()
configure_file(cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)

string(TIMESTAMP MP_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
set(MP_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(
  OUTPUT ${MP_CHANGELOG}
  COMMAND ${MP_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/debian/changelog > ${MP_CHANGELOG}
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(migration-plan-changelog ALL DEPENDS ${MP_CHANGELOG})
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${MP_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
