# lumgrid binds to tavstore and zonutil by export ordinal. Its cursors are drawn at
# build time from lumgrid/art/draw_cursors.py into the build folder.
target_link_libraries(lumgrid PRIVATE tavstore_ord zonutil_ord gdi32 user32)
find_program(LUMGRID_PYTHON NAMES python3 REQUIRED)
set(lumgrid_art_dir ${CMAKE_BINARY_DIR}/lumgrid_art)
set(lumgrid_art_files ${lumgrid_art_dir}/cursor_200.cur ${lumgrid_art_dir}/cursor_201.cur)
add_custom_command(OUTPUT ${lumgrid_art_files}
  COMMAND ${LUMGRID_PYTHON} ${CMAKE_SOURCE_DIR}/lumgrid/art/draw_cursors.py ${lumgrid_art_dir}
  DEPENDS ${CMAKE_SOURCE_DIR}/lumgrid/art/draw_cursors.py
  COMMENT "Drawing the lumgrid cursors" VERBATIM)
add_custom_target(lumgrid_art DEPENDS ${lumgrid_art_files})
add_dependencies(lumgrid lumgrid_art)
set_source_files_properties(${CMAKE_SOURCE_DIR}/lumgrid/lumgrid.rc PROPERTIES OBJECT_DEPENDS "${lumgrid_art_files}")
target_include_directories(lumgrid PRIVATE ${lumgrid_art_dir})
