# ZIP fixtures: make_archives.py writes them into the build tree; the tests read them
# from the folder named by VORMLIFT_UNZIP_FIXTURES.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(unzip_fixture_dir ${CMAKE_BINARY_DIR}/tests/unzip-fixtures)
# found/: archives that showed faults, copied as they are.
file(GLOB unzip_found_inputs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/found/*.zip)
add_custom_command(OUTPUT ${unzip_fixture_dir}/stamp
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/make_archives.py ${unzip_fixture_dir}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_archives.py ${unzip_found_inputs}
  COMMENT "Writing the ZIP fixtures")
add_custom_target(unzip_fixtures ALL DEPENDS ${unzip_fixture_dir}/stamp)
add_dependencies(vormlift_tests unzip_fixtures)

if(WIN32)
  # Wine reaches the Unix root as drive Z:.
  string(REPLACE "/" "\\\\" unzip_fixture_define "Z:${unzip_fixture_dir}")
else()
  set(unzip_fixture_define "${unzip_fixture_dir}")
endif()
target_compile_definitions(vormlift_tests PRIVATE VORMLIFT_UNZIP_FIXTURES="${unzip_fixture_define}")
