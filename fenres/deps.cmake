# fenres: the icons and the cursor are drawn at build time from fenres/art/draw_icons.py
# into the build folder; windres finds them there through the include path.
find_program(FENRES_PYTHON NAMES python3 REQUIRED)
set(fenres_art_dir ${CMAKE_BINARY_DIR}/fenres_art)
set(fenres_art_files ${fenres_art_dir}/cursor_200.cur)
foreach(n RANGE 100 137)
  list(APPEND fenres_art_files ${fenres_art_dir}/icon_${n}.ico)
endforeach()
foreach(n 140 141 142)
  list(APPEND fenres_art_files ${fenres_art_dir}/icon_${n}.ico)
endforeach()
add_custom_command(OUTPUT ${fenres_art_files}
  COMMAND ${FENRES_PYTHON} ${CMAKE_SOURCE_DIR}/fenres/art/draw_icons.py ${fenres_art_dir}
  DEPENDS ${CMAKE_SOURCE_DIR}/fenres/art/draw_icons.py
  COMMENT "Drawing the fenres icons and cursor" VERBATIM)
add_custom_target(fenres_art DEPENDS ${fenres_art_files})
add_dependencies(fenres fenres_art)
set_source_files_properties(${CMAKE_SOURCE_DIR}/fenres/icons.rc PROPERTIES OBJECT_DEPENDS "${fenres_art_files}")
target_include_directories(fenres PRIVATE ${fenres_art_dir})
