# The grid's core runs here on the table engine itself, bound in engine_binding.h.
target_link_libraries(native_lumgrid_test PRIVATE tavstore_core)
