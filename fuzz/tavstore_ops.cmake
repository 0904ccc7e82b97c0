# The input can fail allocations: the core's counted allocator is needed.
set(fuzz_core tavstore_core_faults)
