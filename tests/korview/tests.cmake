# Clicks and keys go to whatever window is under the pointer or in front: no other
# test program's windows may share the display meanwhile.
set_tests_properties(korview PROPERTIES RUN_SERIAL TRUE)
