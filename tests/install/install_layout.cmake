# Installs the Windows tree afresh into PREFIX and checks that every library of the
# suite arrived in every form a caller links or runs.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DLIBS=a;b -DPACKAGE=... -P install_layout.cmake
file(REMOVE_RECURSE "${PREFIX}")
# Stripped, as scripts/package installs it.
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --strip
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

set(expected bin/korprobe16.exe bin/kordump.exe bin/korview.exe bin/korview-help.txt
    lib/cmake/${PACKAGE}/${PACKAGE}Config.cmake lib/cmake/${PACKAGE}/${PACKAGE}ConfigVersion.cmake
    share/doc/${PACKAGE}/README.md)
foreach(lib IN LISTS LIBS)
  list(APPEND expected bin/${lib}.dll include/${lib}.h
       lib/lib${lib}.dll.a lib/lib${lib}_ord.dll.a lib/${lib}.lib)
endforeach()
set(missing "")
foreach(f IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${f}")
    list(APPEND missing ${f})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "missing from the install: ${missing}")
endif()
# Nothing else among the binaries: no test programs, static cores or the linker's
# own import libraries.
file(GLOB_RECURSE present RELATIVE "${PREFIX}" "${PREFIX}/bin/*" "${PREFIX}/lib/*.a" "${PREFIX}/lib/*.lib")
list(REMOVE_ITEM present ${expected})
if(present)
  message(FATAL_ERROR "not meant for the install: ${present}")
endif()
list(LENGTH expected n)
message(STATUS "install layout: ${n} files present under ${PREFIX}")
