# kordump's native source and table builders run here under the sanitizers (the
# tool itself is built without them).
target_sources(native_korlib_test PRIVATE ${CMAKE_SOURCE_DIR}/tools/kordump/source_native.cpp
               ${CMAKE_SOURCE_DIR}/tools/kordump/native_version_typelib.cpp
               ${CMAKE_SOURCE_DIR}/companions/pelfile/core/text_search.cpp)
include(${CMAKE_SOURCE_DIR}/tools/kordump/library.cmake)
kordump_checked_library()
target_link_libraries(native_korlib_test PRIVATE kordump_checked)
# The library's own sources, for what the tests hold the core to (its string table).
target_compile_definitions(native_korlib_test PRIVATE SOURCE_DIR="${CMAKE_SOURCE_DIR}")
