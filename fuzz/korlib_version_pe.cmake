# The resource walk of kordump's own PE reading, from its shared library.
include(${CMAKE_SOURCE_DIR}/tools/kordump/library.cmake)
kordump_checked_library()
target_link_libraries(fuzz_korlib_version_pe PRIVATE kordump_checked)
