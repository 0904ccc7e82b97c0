# Native build of the portable cores: clang-14 with AddressSanitizer and
# UndefinedBehaviorSanitizer; fuzz targets add libFuzzer on top.
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
