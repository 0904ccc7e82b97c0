# Platform libraries of zonutil. The HTML help viewer is bound at run time, not here.
target_link_libraries(zonutil PRIVATE gdi32 comdlg32 comctl32 ole32 shell32 advapi32 user32)
