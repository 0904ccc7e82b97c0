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

# Programs the running-system tests start and end: kor_helper.exe imports korhelp.dll.
# They live in a folder of their own: a search for korhelp.dll from the test program's
# folder must not find a second copy there.
add_library(korhelp SHARED ${CMAKE_CURRENT_SOURCE_DIR}/korlib/helpers/korhelp_dll.cpp)
set_target_properties(korhelp PROPERTIES PREFIX "")
add_executable(kor_helper ${CMAKE_CURRENT_SOURCE_DIR}/korlib/helpers/kor_helper.cpp)
target_link_libraries(kor_helper PRIVATE korhelp)
set_target_properties(korhelp kor_helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/helpers)
add_dependencies(korlib_test kor_helper)

# Stand-ins for KERNEL32's toolhelp functions: the binding of the running-system walks
# (its platform side, compiled into the test program with the portable walks) is run
# against them by name. thpart.dll lacks all but the process functions.
foreach(fake thfake thpart)
  add_library(${fake} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/korlib/helpers/fake_toolhelp.cpp)
  set_target_properties(${fake} PROPERTIES PREFIX "")
  target_link_options(${fake} PRIVATE -Wl,--kill-at)
  add_dependencies(korlib_test ${fake})
endforeach()
target_compile_definitions(thpart PRIVATE FAKE_TOOLHELP_PARTIAL)
target_sources(korlib_test PRIVATE ${CMAKE_SOURCE_DIR}/korlib/system/toolhelp_host_win.cpp)
target_link_libraries(korlib_test PRIVATE korlib_core)
