# The explorer's window code runs inside the test program, driven by synthesized input.
target_link_libraries(korview_test PRIVATE korview_app comctl32 comdlg32 shell32 user32 gdi32)
add_dependencies(korview_test kordump korview)
