# The input can fail allocations: the core's counted allocator is needed.
target_compile_definitions(tavstore_core PUBLIC TAV_FAULTS)
