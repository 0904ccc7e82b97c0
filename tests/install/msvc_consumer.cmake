# A C program built the Microsoft way: clang-cl for 32-bit Windows with the installed
# headers, linked by lld-link against the installed .lib files with no C runtime,
# then run under Wine beside the installed DLLs.
foreach(tool CLANG_CL LLD_LINK DLLTOOL)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "${tool} not found (${${tool}}): run scripts/setup")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
endfunction()

# /X: no system include folders; sdk/ stands in for the Windows SDK's windows.h.
# The source after --: an absolute Unix path would read as /-options.
run("clang-cl" "${CLANG_CL}" --target=i686-pc-windows-msvc /nologo /c /O2 /W4 /WX /GS- /X
    "-I${SOURCE}/sdk" "-I${PREFIX}/include" /Foapp.obj -- "${SOURCE}/app.c")
run("llvm-dlltool" "${DLLTOOL}" -m i386 -k -d "${SOURCE}/kernel32.def" -l kernel32.lib)
run("lld-link" "${LLD_LINK}" /nologo /nodefaultlib /entry:main /subsystem:console /machine:x86
    app.obj "${PREFIX}/lib/tavstore.lib" "${PREFIX}/lib/korlib.lib" kernel32.lib /out:app.exe)

file(GLOB dlls "${PREFIX}/bin/*.dll")
file(COPY ${dlls} DESTINATION "${WORK}")
execute_process(COMMAND wine app.exe WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "app.exe ended with ${rc} (10-12 TavGetCRC, 20-21 KorOpen, 30 KorClose, 40 format):\n${out}")
endif()
message(STATUS "app.exe (clang-cl, lld-link, .lib files) ran and exited 0")
