# Platform libraries the zonutil tests call directly, and the test program's own
# resources (a bitmap for image lists, a dialog template).
target_link_libraries(zonutil_test PRIVATE gdi32 comdlg32 comctl32 ole32 shell32 advapi32 user32)
target_sources(zonutil_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test_res.rc)
