# End-to-end tests: the real program in a scratch folder, natively or under Wine.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(e2e_dir ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
set(e2e_env "VORMLIFT_PROGRAM=$<TARGET_FILE:vormlift>" "VORMLIFT_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
            "VORMLIFT_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts" "VORMLIFT_BUILD_DIR=${CMAKE_BINARY_DIR}"
            "PYTHONDONTWRITEBYTECODE=1"
            "VORMLIFT_VERSION=${PROJECT_VERSION}" "VORMLIFT_HELP_DOCUMENT=${VORMLIFT_HELP_DOCUMENT}")
if(WIN32)
  list(APPEND e2e_env "VORMLIFT_WINE_RUN=${CMAKE_SOURCE_DIR}/scripts/wine-run.sh")
endif()
if(VORMLIFT_SANITIZE)
  # AddressSanitizer cannot run under an address-space limit: the tests that set one skip.
  list(APPEND e2e_env "VORMLIFT_SANITIZED=1")
endif()

# Small programs the tests drive: a window to be closed, and on Windows a program that holds
# a file open.
if(WIN32)
  add_executable(test_window ${e2e_dir}/helpers/win32_test_window.cpp)
  target_link_options(test_window PRIVATE -municode -static)
  add_executable(hold_file ${e2e_dir}/helpers/win32_hold_file.cpp)
  target_link_options(hold_file PRIVATE -municode -static)
  add_executable(end_session ${e2e_dir}/helpers/win32_end_session.cpp)
  target_link_options(end_session PRIVATE -municode -static)
  list(APPEND e2e_env "VORMLIFT_HOLD_FILE=$<TARGET_FILE:hold_file>" "VORMLIFT_END_SESSION=$<TARGET_FILE:end_session>")
else()
  find_package(X11 REQUIRED)
  add_executable(test_window ${e2e_dir}/helpers/x11_test_window.cpp)
  target_link_libraries(test_window PRIVATE X11::X11)
endif()
list(APPEND e2e_env "VORMLIFT_TEST_WINDOW=$<TARGET_FILE:test_window>" "VORMLIFT_PE_FIXTURES=${PE_FIXTURE_DIR}")

file(GLOB e2e_modules CONFIGURE_DEPENDS ${e2e_dir}/test_*.py)
foreach(module IN LISTS e2e_modules)
  get_filename_component(name ${module} NAME_WE)
  # The interpreter by its path: a target would be run through the cross-compiling emulator.
  add_test(NAME e2e.${name} COMMAND ${Python3_EXECUTABLE} -m unittest -v ${name} WORKING_DIRECTORY ${e2e_dir})
  set_tests_properties(e2e.${name} PROPERTIES ENVIRONMENT "${e2e_env}" LABELS e2e TIMEOUT 600)
  if(WIN32)
    # Wine programs on one prefix and screen slow each other down badly: one at a time.
    set_tests_properties(e2e.${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
