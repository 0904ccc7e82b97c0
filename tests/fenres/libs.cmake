# Window, icon and common-control calls of the fenres tests.
target_link_libraries(${name}_test PRIVATE user32 gdi32 comctl32)

# The resource directory of the built library, read by an independent PE reader.
# Debian's python3-pefile lives beside /usr/bin/python3; prefer that interpreter over
# any other python3 earlier on the PATH.
find_program(FENRES_PEFILE_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT FENRES_PEFILE_PYTHON)
  find_program(FENRES_PEFILE_PYTHON python3 REQUIRED)
endif()
add_test(NAME fenres_pefile
         COMMAND ${FENRES_PEFILE_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_resources.py $<TARGET_FILE:fenres>)
