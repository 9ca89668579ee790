# Seeds for pe_version_fuzzer: the PE fixtures of the version-resource tests (made by the
# top-level build), copied into ${CMAKE_BINARY_DIR}/fuzz/pe_version_seeds by the target
# pe_version_seeds.
set(pe_version_seed_dir ${CMAKE_BINARY_DIR}/fuzz/pe_version_seeds)
add_custom_target(pe_version_seeds
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pe_version_seed_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${PE_FIXTURE_FILES} ${pe_version_seed_dir}
  DEPENDS pe_fixtures
  COMMENT "Copying the PE fixtures into the seed corpus"
  VERBATIM)
