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
    ENVIRONMENT "VORMLIFT_REQUIRE_WINDOWS=1" LABELS unit TIMEOUT 300)
endif()
