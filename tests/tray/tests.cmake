# Tray: the Windows tests load the program's icon and need windows, which Wine makes only on an
# X display; their own entry runs them in a private Xvfb (elsewhere they skip).
if(WIN32)
  target_sources(vormlift_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tray/tray_icon.rc)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tray/tray_icon.rc PROPERTIES
    OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/res/vormlift.ico)
  add_dependencies(vormlift_tests vormlift_icon)
  add_test(NAME tray.win32_notification_area_in_xvfb
    COMMAND xvfb-run -a ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh $<TARGET_FILE:vormlift_tests>
            --gtest_filter=Win32NotificationArea.*)
  set_tests_properties(tray.win32_notification_area_in_xvfb PROPERTIES
    ENVIRONMENT "VORMLIFT_REQUIRE_WINDOWS=1" LABELS unit TIMEOUT 300 RUN_SERIAL TRUE)
endif()

# The end-to-end tests that show GTK dialogs and notifications: the sanitizer build is told
# about the desktop libraries' own lasting allocations.
foreach(desktop_test e2e.test_dialog_gtk e2e.test_tray_linux e2e.test_streams e2e.test_progress
                     e2e.test_rollback e2e.test_support_log)
  if(NOT WIN32 AND TEST ${desktop_test})
    set_property(TEST ${desktop_test} APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tray/desktop_libraries.lsan.supp:print_suppressions=0")
  endif()
endforeach()
