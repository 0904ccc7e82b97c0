# A real type library for the detection tests, made by widl at build time next to
# the test program.
set(kor_tlb ${CMAKE_BINARY_DIR}/bin/kor_sample.tlb)
add_custom_command(OUTPUT ${kor_tlb}
  COMMAND i686-w64-mingw32-widl -m32 -t -o ${kor_tlb} ${CMAKE_CURRENT_SOURCE_DIR}/korlib/sample_typelib.idl
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/korlib/sample_typelib.idl VERBATIM)
add_custom_target(korlib_test_tlb DEPENDS ${kor_tlb})
add_dependencies(korlib_test korlib_test_tlb)
target_link_libraries(korlib_test PRIVATE oleaut32 ole32)
add_dependencies(korlib_test kordump)  # the explorer is run by the tests
