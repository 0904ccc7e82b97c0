# The help that ships beside korview and the menus it must explain.
target_compile_definitions(native_korview_test PRIVATE KORVIEW_HELP_FILE="${CMAKE_SOURCE_DIR}/tools/korview/help/korview-help.txt"
                           KORVIEW_MENUS_RC="${CMAKE_SOURCE_DIR}/fenres/menus.rc")
