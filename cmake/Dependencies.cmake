# Libraries the core links. The Windows programs are self-contained: static runtime, zlib and
# libdeflate.
add_library(vormlift_deps INTERFACE)
if(WIN32)
  find_library(ZLIB_STATIC NAMES libz.a REQUIRED)
  # Debian has no MinGW package of libdeflate: scripts/build-libdeflate.sh builds it from the
  # source package into VORMLIFT_LIBDEFLATE_ROOT (scripts/build.sh passes it).
  set(VORMLIFT_LIBDEFLATE_ROOT "" CACHE PATH "libdeflate built for this target (include/, lib/libdeflate.a)")
  find_library(LIBDEFLATE_STATIC NAMES libdeflate.a PATHS ${VORMLIFT_LIBDEFLATE_ROOT}/lib
               NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h PATHS ${VORMLIFT_LIBDEFLATE_ROOT}/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  target_include_directories(vormlift_deps INTERFACE ${LIBDEFLATE_INCLUDE_DIR})
  target_link_libraries(vormlift_deps INTERFACE ${ZLIB_STATIC} ${LIBDEFLATE_STATIC} ole32 oleaut32 uuid shell32 user32 comctl32 gdi32 version bcrypt)
  target_link_options(vormlift_deps INTERFACE -static -static-libgcc -static-libstdc++)
  target_compile_definitions(vormlift_deps INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
else()
  find_package(ZLIB REQUIRED)
  # Whole entries are inflated with libdeflate (libdeflate-dev), streams with zlib.
  find_library(LIBDEFLATE_LIBRARY NAMES deflate REQUIRED)
  find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
  find_package(LibXml2 REQUIRED)
  # Case mapping and the user's language. libxml2 links ICU's common library already, so the
  # program loads nothing more at start by linking it too.
  find_package(ICU REQUIRED COMPONENTS uc)
  # SHA-256 of sources that a job names with their digest: libcrypto is loaded when a digest
  # is first needed, so only its header is used here.
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_include_directories(vormlift_deps INTERFACE ${OPENSSL_INCLUDE_DIR})
  target_include_directories(vormlift_deps INTERFACE ${LIBDEFLATE_INCLUDE_DIR})
  target_link_libraries(vormlift_deps INTERFACE ZLIB::ZLIB ${LIBDEFLATE_LIBRARY} LibXml2::LibXml2 ICU::uc ${CMAKE_DL_LIBS})
endif()
