# A real type library for the detection tests, made by widl at build time next to
# the test program.
set(kor_tlb ${CMAKE_BINARY_DIR}/bin/kor_sample.tlb)
add_custom_command(OUTPUT ${kor_tlb}
  COMMAND i686-w64-mingw32-widl -m32 -t -o ${kor_tlb} ${CMAKE_CURRENT_SOURCE_DIR}/korlib/sample_typelib.idl
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/korlib/sample_typelib.idl VERBATIM)
add_custom_target(korlib_test_tlb DEPENDS ${kor_tlb})
add_dependencies(korlib_test korlib_test_tlb)
target_link_libraries(korlib_test PRIVATE oleaut32 ole32 version advapi32 shell32)
add_dependencies(korlib_test kordump)  # the explorer is run by the tests

# Fixtures of the version, registration and program-control tests, beside the
# test program.
set(kor_helpers ${CMAKE_CURRENT_SOURCE_DIR}/korlib/helpers)
add_library(kor_version_fixture SHARED ${kor_helpers}/empty_dll.cpp ${kor_helpers}/version_fixture.rc)
set_target_properties(kor_version_fixture PROPERTIES PREFIX "")
add_dependencies(korlib_test kor_version_fixture)
