# The native core tests count allocations and fail chosen ones (see heap.h).
set(native_core tavstore_core_faults)
