# The file system tests once more as an unprivileged user: root may write any file, and
# read-only must mean the same to both. Changing the user needs root; skipped without it.
if(NOT WIN32)
  find_program(SETPRIV_PROGRAM setpriv)
  if(SETPRIV_PROGRAM)
    add_test(NAME platform.file_system_unprivileged
      COMMAND sh -c "[ \"$(id -u)\" = 0 ] || exit 77; cd /; exec \"$0\" --reuid=65534 --regid=65534 --clear-groups \"$1\" --gtest_filter='RealFileSystem.*:PosixFileSystem.*'"
              ${SETPRIV_PROGRAM} $<TARGET_FILE:vormlift_tests>)
    set_tests_properties(platform.file_system_unprivileged PROPERTIES SKIP_RETURN_CODE 77 LABELS unit)
  endif()
endif()

# The Win32 progress window needs windows, which Wine makes only on an X display: an entry of
# its own runs it in a private Xvfb (elsewhere it skips).
if(WIN32)
  add_test(NAME platform.win32_progress_window_in_xvfb
    COMMAND xvfb-run -a ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh $<TARGET_FILE:vormlift_tests>
            --gtest_filter=Win32ProgressWindow.*)
  set_tests_properties(platform.win32_progress_window_in_xvfb PROPERTIES
    ENVIRONMENT "VORMLIFT_REQUIRE_WINDOWS=1" LABELS unit TIMEOUT 300 RUN_SERIAL TRUE)
endif()
