# The native core counts its allocations and can fail any chosen one (see heap.h).
target_compile_definitions(tavstore_core PUBLIC TAV_FAULTS)
