# The grid's core over the table engine itself, as its native tests bind it.
target_link_libraries(fuzz_lumgrid_ops PRIVATE tavstore_core)
