# The program's own resources: the help document, the icon, the version record and the manifest.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The help document as the program carries and the packages install it: with the version of
# project() in place of @VORMLIFT_VERSION@.
set(help_document ${CMAKE_BINARY_DIR}/res/Vormlift.Help.versioned.html)
set(VORMLIFT_HELP_DOCUMENT ${help_document})
add_custom_command(OUTPUT ${help_document}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/res
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/stamp_version.py ${CMAKE_SOURCE_DIR}/res/Vormlift.Help.html
          ${help_document} ${PROJECT_VERSION}
  DEPENDS ${CMAKE_SOURCE_DIR}/res/Vormlift.Help.html ${CMAKE_SOURCE_DIR}/cmake/stamp_version.py
  COMMENT "Writing the version into the help document")
add_custom_target(vormlift_help_document DEPENDS ${help_document})
configure_file(${CMAKE_SOURCE_DIR}/cmake/vormlift_version.h.in ${CMAKE_BINARY_DIR}/res/vormlift_version.h @ONLY)

if(WIN32)
  # The help document travels as RT_RCDATA 150 (see res/vormlift.rc).
  set(icon_file ${CMAKE_BINARY_DIR}/res/vormlift.ico)
  add_custom_command(OUTPUT ${icon_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/res
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/render_icon.py ${icon_file}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/render_icon.py
    COMMENT "Rendering the program icon")
  add_custom_target(vormlift_icon DEPENDS ${icon_file})
  set(VORMLIFT_RESOURCE_SOURCES ${CMAKE_SOURCE_DIR}/res/vormlift.rc)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/res/vormlift.rc PROPERTIES
    OBJECT_DEPENDS "${icon_file};${help_document};${CMAKE_SOURCE_DIR}/res/vormlift.manifest;${CMAKE_BINARY_DIR}/res/vormlift_version.h")
  set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I ${CMAKE_BINARY_DIR}/res -I ${CMAKE_SOURCE_DIR}/res")
  enable_language(RC)
  set(VORMLIFT_EMBEDDED_SOURCES)
else()
  # Linux: the document's bytes are compiled into the core.
  set(embedded ${CMAKE_BINARY_DIR}/generated/help_document_data.cpp)
  add_custom_command(OUTPUT ${embedded}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${help_document} -DOUTPUT=${embedded} -DSYMBOL=kEmbeddedHelpDocument
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${help_document} ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
    COMMENT "Embedding the help document")
  set(VORMLIFT_EMBEDDED_SOURCES ${embedded})
  set(VORMLIFT_CORE_DEFINITIONS VORMLIFT_HAS_EMBEDDED_HELP)
  set(VORMLIFT_RESOURCE_SOURCES)
endif()
