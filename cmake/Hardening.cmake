# The hardening flags of the Debian toolchain (stack protector, format checks, fortified libc
# calls, read-only relocations bound at load time), taken from dpkg-buildflags so the program
# is built as Debian builds its packages. Optimisation and debug flags stay with the build type.
# Left out where they would clash: sanitizers and fuzzers bring their own checks, and the
# fortified calls need optimisation.
if(WIN32 OR VORMLIFT_SANITIZE OR VORMLIFT_FUZZ OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found: the program is built without the Debian hardening flags")
  return()
endif()
function(vormlift_build_flags kind out_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g|O|ffile-prefix-map=)")
  set(${out_var} ${flags} PARENT_SCOPE)
endfunction()
vormlift_build_flags(CPPFLAGS hardening_cpp)
vormlift_build_flags(CXXFLAGS hardening_cxx)
vormlift_build_flags(LDFLAGS hardening_ld)
add_compile_options(${hardening_cpp} ${hardening_cxx})
add_link_options(${hardening_ld})
