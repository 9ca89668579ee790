# The version-resource tests read PE files built from the scripts in fixtures/ (made by the
# top-level build); the test binary gets their folder as VORMLIFT_PE_FIXTURES.
add_dependencies(vormlift_tests pe_fixtures)
target_compile_definitions(vormlift_tests PRIVATE VORMLIFT_PE_FIXTURES="${PE_FIXTURE_DIR}")
