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
It only reads the file system; it does not connect to a database.")
# Release executables carry no debug information to begin with; this drops
# the symbol table as well.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MIGRATION_PLAN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
