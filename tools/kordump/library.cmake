# kordump_library(NAME CORE): what both kordump builds and korview share, as a
# static library over CORE (a build of korlib's portable core): the report model
# and its printers (report/), the command-line layer (cli), the
# catalogue of tables (catalogue). The Windows build reads a file's 8-bit texts in the
# system's ANSI code page, the Linux one in the code page the Windows tool sees.
# Each tree makes its own: the Linux tool's optimised one, the tests' and fuzz
# targets' under the sanitizers.
include_guard(GLOBAL)
function(kordump_library name core)
  set(d ${CMAKE_SOURCE_DIR}/tools/kordump)
  if(WIN32)
    set(platform ${d}/report/file_text_win.cpp)
  else()
    set(platform ${d}/report/file_text_native.cpp)
  endif()
  add_library(${name} STATIC ${d}/report/text.cpp ${d}/report/cell.cpp ${d}/report/sink.cpp
              ${d}/report/format.cpp ${d}/report/rows.cpp ${d}/report/print.cpp ${platform} ${d}/cli.cpp
              ${d}/catalogue.cpp)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${core})
endfunction()
# The sanitized build the native tests and fuzz targets link.
function(kordump_checked_library)
  if(NOT TARGET kordump_checked)
    kordump_library(kordump_checked korlib_core)
  endif()
endfunction()
