# Install rules and packages: a Debian package on Linux, a ZIP archive on Windows.
# The installed program is stripped; its debug information stays in the build directory as
# PROGRAM.debug, linked to it by name (scripts/package.sh puts it beside the packages).
set(program_file ${program_name}${CMAKE_EXECUTABLE_SUFFIX})
set(stripped_program ${CMAKE_BINARY_DIR}/stripped/${program_file})
add_custom_command(OUTPUT ${stripped_program} ${CMAKE_BINARY_DIR}/${program_file}.debug
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/stripped
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${program_file} ${program_file}.debug
  # The link names the debug file alone: it is looked up beside the program or in the
  # system's debug directories.
  COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${program_file}.debug ${program_file} ${stripped_program}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS vormlift
  COMMENT "Stripping the program, keeping its debug information apart")
add_custom_target(vormlift_stripped ALL DEPENDS ${stripped_program})

set(VORMLIFT_CONTACT "${VORMLIFT_COPYRIGHT_HOLDER} <vormlift@example.invalid>")
set(CPACK_PACKAGE_NAME vormlift)
set(CPACK_PACKAGE_VENDOR ${VORMLIFT_COPYRIGHT_HOLDER})
set(CPACK_PACKAGE_CONTACT ${VORMLIFT_CONTACT})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "applies updates that a desktop application cannot apply to itself")
# Lines of at most 80 columns, as the package's extended description shows them.
set(CPACK_PACKAGE_DESCRIPTION "An application writes an XML job file, starts Vormlift and exits;
Vormlift decides version conditions, closes applications, copies, moves,
deletes and unpacks files, shows tray notifications and opens the updated
application. Its texts and its help document are German.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES OFF)  # stripped above, with the debug link

if(WIN32)
  install(PROGRAMS ${stripped_program} DESTINATION .)
  install(FILES ${VORMLIFT_HELP_DOCUMENT} DESTINATION . RENAME Vormlift.Help.html)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  # Everything in one folder named like the archive, so unpacking it spills nothing.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "64")
    set(CPACK_PACKAGE_FILE_NAME Vormlift-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME Vormlift-${PROJECT_VERSION}-win32)
  endif()
else()
  include(GNUInstallDirs)
  set(man_page ${CMAKE_BINARY_DIR}/man/vormlift.1.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/man/vormlift.1 > ${man_page}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/vormlift.1
    COMMENT "Compressing the manual page")
  add_custom_target(vormlift_man_page ALL DEPENDS ${man_page})
  install(PROGRAMS ${stripped_program} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Debian keeps a package's documents under its own name.
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/vormlift)
  install(FILES ${VORMLIFT_HELP_DOCUMENT} DESTINATION ${doc_dir} RENAME Vormlift.Help.html)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${doc_dir})
  # Debian's own files: the licence in the machine-readable copyright format, the package's
  # changelog (the package revision makes it changelog.Debian.gz), and the reasons lintian is
  # told to pass over a finding.
  set(VORMLIFT_DEBIAN_VERSION ${PROJECT_VERSION}-1)
  # The licence's terms, after its title and copyright line, as the field's continuation lines.
  file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
  string(FIND "${licence}" "Permission" terms_start)
  string(SUBSTRING "${licence}" ${terms_start} -1 terms)
  string(STRIP "${terms}" terms)
  string(REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REPLACE "\n" "\n " terms "${terms}")
  set(VORMLIFT_LICENSE_TEXT " ${terms}")
  configure_file(${CMAKE_SOURCE_DIR}/res/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/res/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
  set(changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/debian/changelog > ${changelog}
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
    COMMENT "Compressing the package's changelog")
  add_custom_target(vormlift_debian_files ALL DEPENDS ${changelog})
  install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${changelog} DESTINATION ${doc_dir})
  install(FILES ${CMAKE_SOURCE_DIR}/res/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME vormlift)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Loaded at run time for the digests that jobs name, which must never go unchecked.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3")
  # Loaded only when there is a desktop: a dialog, a notification, a file opened with its program.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgtk-3-0, libnotify4, libx11-6, libxres1, xdg-utils")
endif()
include(CPack)
