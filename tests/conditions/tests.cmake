# PE fixtures for the version-resource tests: small programs and libraries, 32- and 64-bit,
# built from the resource scripts in fixtures/ with the mingw-w64 resource compiler and linker
# in the Linux build and the Windows builds alike. They land in one folder of the build tree,
# whose absolute path the test binary gets as VORMLIFT_PE_FIXTURES.
set(pe_fixture_sources ${CMAKE_CURRENT_LIST_DIR}/fixtures)
set(pe_fixture_dir ${CMAKE_BINARY_DIR}/tests/conditions/fixtures)

foreach(arch x86_64 i686)
  string(MAKE_C_IDENTIFIER ${arch} arch_id)
  find_program(PE_WINDRES_${arch_id} ${arch}-w64-mingw32-windres REQUIRED)
  find_program(PE_GCC_${arch_id} NAMES ${arch}-w64-mingw32-gcc ${arch}-w64-mingw32-gcc-posix REQUIRED)
endforeach()

set(pe_fixture_files)
# vormlift_pe_fixture(OUTPUT_NAME ARCH exe|dll [RESOURCE_SCRIPT])
function(vormlift_pe_fixture output arch kind)
  string(MAKE_C_IDENTIFIER ${arch} arch_id)
  set(windres ${PE_WINDRES_${arch_id}})
  set(gcc ${PE_GCC_${arch_id}})
  if(arch STREQUAL "i686")
    set(entry _entry)
  else()
    set(entry entry)
  endif()
  set(link_flags -nostdlib -s -Wl,-e,${entry} -Wl,--no-insert-timestamp)
  if(kind STREQUAL "dll")
    list(APPEND link_flags -shared)
  endif()
  set(objects)
  set(depends ${pe_fixture_sources}/stub.c)
  if(ARGC GREATER 3)
    set(script ${pe_fixture_sources}/${ARGV3})
    set(object ${pe_fixture_dir}/obj/${output}.res.o)
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${pe_fixture_dir}/obj
      COMMAND ${windres} -i ${script} -o ${object}
      DEPENDS ${script}
      COMMENT "Compiling the resources of fixture ${output}"
      VERBATIM)
    list(APPEND objects ${object})
    list(APPEND depends ${object})
  endif()
  add_custom_command(OUTPUT ${pe_fixture_dir}/${output}
    COMMAND ${gcc} ${link_flags} -o ${pe_fixture_dir}/${output} ${pe_fixture_sources}/stub.c ${objects}
    DEPENDS ${depends}
    COMMENT "Linking fixture ${output}"
    VERBATIM)
  set(pe_fixture_files ${pe_fixture_files} ${pe_fixture_dir}/${output} PARENT_SCOPE)
endfunction()

vormlift_pe_fixture(full64.exe x86_64 exe full.rc)
vormlift_pe_fixture(full64.dll x86_64 dll full.rc)
vormlift_pe_fixture(full32.exe i686 exe full.rc)
vormlift_pe_fixture(full32.dll i686 dll full.rc)
vormlift_pe_fixture(multi64.dll x86_64 dll multi.rc)
vormlift_pe_fixture(multi32.dll i686 dll multi.rc)
vormlift_pe_fixture(other64.dll x86_64 dll other.rc)
vormlift_pe_fixture(sparse64.exe x86_64 exe sparse.rc)
vormlift_pe_fixture(sparse32.exe i686 exe sparse.rc)
vormlift_pe_fixture(notrans64.dll x86_64 dll notrans.rc)
vormlift_pe_fixture(oddcase64.exe x86_64 exe oddcase.rc)
vormlift_pe_fixture(oddcase32.dll i686 dll oddcase.rc)
vormlift_pe_fixture(rcdata64.dll x86_64 dll rcdata.rc)
vormlift_pe_fixture(noversion64.exe x86_64 exe)
vormlift_pe_fixture(noversion32.dll i686 dll)

# A file that is no PE file at all.
add_custom_command(OUTPUT ${pe_fixture_dir}/notpe.dll
  COMMAND ${CMAKE_COMMAND} -E copy ${pe_fixture_sources}/stub.c ${pe_fixture_dir}/notpe.dll
  DEPENDS ${pe_fixture_sources}/stub.c
  VERBATIM)
list(APPEND pe_fixture_files ${pe_fixture_dir}/notpe.dll)

add_custom_target(pe_fixtures ALL DEPENDS ${pe_fixture_files})
add_dependencies(vormlift_tests pe_fixtures)
target_compile_definitions(vormlift_tests PRIVATE VORMLIFT_PE_FIXTURES="${pe_fixture_dir}")
