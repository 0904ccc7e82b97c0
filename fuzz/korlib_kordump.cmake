# The native kordump's source and the table builders it shares with the Windows tool.
target_sources(fuzz_korlib_kordump PRIVATE ${CMAKE_SOURCE_DIR}/tools/kordump/source_native.cpp
               ${CMAKE_SOURCE_DIR}/tools/kordump/native_version_typelib.cpp
               ${CMAKE_SOURCE_DIR}/companions/pelfile/core/text_search.cpp)
include(${CMAKE_SOURCE_DIR}/tools/kordump/library.cmake)
kordump_checked_library()
target_link_libraries(fuzz_korlib_kordump PRIVATE kordump_checked)
