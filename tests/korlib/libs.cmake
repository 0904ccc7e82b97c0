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
target_sources(korlib_test PRIVATE ${CMAKE_SOURCE_DIR}/korlib/system/toolhelp_host_win.cpp
               ${CMAKE_SOURCE_DIR}/korlib/file/file_image_win.cpp)  # kordump's view of a file
target_link_libraries(korlib_test PRIVATE kordump_common korlib_core)

# Fixtures of the version, registration and program-control tests, beside the
# test program.
set(kor_helpers ${CMAKE_CURRENT_SOURCE_DIR}/korlib/helpers)
add_library(kor_version_fixture SHARED ${kor_helpers}/empty_dll.cpp ${kor_helpers}/version_fixture.rc)
set_target_properties(kor_version_fixture PROPERTIES PREFIX "")
add_dependencies(korlib_test kor_version_fixture)

# One type library in three registrations: versions 1.0 and 2.5, locales 0 and 0x409.
foreach(variant "v10_0;1.0;0" "v10_409;1.0;0x409" "v25_0;2.5;0")
  list(GET variant 0 tag)
  list(GET variant 1 ver)
  list(GET variant 2 lcid)
  set(tlb ${CMAKE_BINARY_DIR}/bin/kor_fixture_${tag}.tlb)
  add_custom_command(OUTPUT ${tlb}
    COMMAND i686-w64-mingw32-widl -m32 -t -DTL_VERSION=${ver} -DTL_LCID=${lcid} -o ${tlb}
            ${kor_helpers}/fixture_typelib.idl
    DEPENDS ${kor_helpers}/fixture_typelib.idl VERBATIM)
  list(APPEND kor_fixture_tlbs ${tlb})
endforeach()
add_custom_target(kor_fixture_tlbs DEPENDS ${kor_fixture_tlbs})
add_dependencies(korlib_test kor_fixture_tlbs)

# Registration fixtures: DLLs whose entry points succeed, fail, leave a last
# error or fault; a DLL carrying only a type library; a program that registers on
# /regserver; a window program for the start tests.
foreach(mode 1 2 3 4)
  add_library(kor_reg_fixture${mode} SHARED ${kor_helpers}/reg_fixture.cpp)
  target_compile_definitions(kor_reg_fixture${mode} PRIVATE REG_MODE=${mode})
  target_link_libraries(kor_reg_fixture${mode} PRIVATE advapi32)
  target_link_options(kor_reg_fixture${mode} PRIVATE -Wl,--kill-at)
  set_target_properties(kor_reg_fixture${mode} PROPERTIES PREFIX "")
  add_dependencies(korlib_test kor_reg_fixture${mode})
endforeach()
set(kor_tlb_rc ${CMAKE_BINARY_DIR}/kor_typelib_only.rc)
file(WRITE ${kor_tlb_rc} "1 TYPELIB \"${CMAKE_BINARY_DIR}/bin/kor_fixture_v10_0.tlb\"\n")
add_library(kor_typelib_only SHARED ${kor_helpers}/empty_dll.cpp ${kor_tlb_rc})
set_source_files_properties(${kor_tlb_rc} PROPERTIES OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/bin/kor_fixture_v10_0.tlb)
add_dependencies(kor_typelib_only kor_fixture_tlbs)
set_target_properties(kor_typelib_only PROPERTIES PREFIX "")
add_dependencies(korlib_test kor_typelib_only)
add_executable(kor_regserver_fixture WIN32 ${kor_helpers}/regserver_fixture.cpp)
target_link_libraries(kor_regserver_fixture PRIVATE advapi32)
add_executable(kor_gui_helper WIN32 ${kor_helpers}/gui_helper.cpp)
add_dependencies(korlib_test kor_regserver_fixture kor_gui_helper)
