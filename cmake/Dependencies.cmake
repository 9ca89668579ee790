# Libraries the core links. The Windows programs are self-contained: static runtime and zlib.
add_library(vormlift_deps INTERFACE)
if(WIN32)
  find_library(ZLIB_STATIC NAMES libz.a REQUIRED)
  target_link_libraries(vormlift_deps INTERFACE ${ZLIB_STATIC} ole32 oleaut32 uuid shell32 user32 comctl32 gdi32 version bcrypt)
  target_link_options(vormlift_deps INTERFACE -static -static-libgcc -static-libstdc++)
  target_compile_definitions(vormlift_deps INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
else()
  find_package(ZLIB REQUIRED)
  find_package(LibXml2 REQUIRED)
  # Case mapping and the user's language. libxml2 links ICU's common library already, so the
  # program loads nothing more at start by linking it too.
  find_package(ICU REQUIRED COMPONENTS uc)
  # SHA-256 of sources that a job names with their digest: libcrypto is loaded when a digest
  # is first needed, so only its header is used here.
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_include_directories(vormlift_deps INTERFACE ${OPENSSL_INCLUDE_DIR})
  target_link_libraries(vormlift_deps INTERFACE ZLIB::ZLIB LibXml2::LibXml2 ICU::uc ${CMAKE_DL_LIBS})
endif()
