# What programs built against the suite get from `cmake --install`:
#   bin/      the DLLs and korprobe16.exe
#   include/  each library's header (and the records header it includes)
#   lib/      per DLL the GNU import libraries by name (lib<name>.dll.a) and by
#             ordinal (lib<name>_ord.dll.a) and a Microsoft-format <name>.lib
#   lib/cmake/ExplorerSuite/  the package: one imported target per DLL
#   share/doc/ExplorerSuite/  the README files
# Everything is generated from SUITE_LIBS, so a library registered there later is
# installed and packaged without changes here.
if(NOT WIN32)
  return()
endif()

include(CMakePackageConfigHelpers)
set(SUITE_PACKAGE ExplorerSuite)
set(suite_cmake_dir lib/cmake/${SUITE_PACKAGE})

find_program(SUITE_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool
             DOC "llvm-dlltool, for the Microsoft-format import libraries")
if(NOT SUITE_LLVM_DLLTOOL)
  message(FATAL_ERROR "llvm-dlltool not found: run scripts/setup (Debian package llvm-14)")
endif()

set(suite_import_libs "")
set(suite_package_deps "")
foreach(lib IN LISTS SUITE_LIBS)
  set(dir ${SUITE_DIR_${lib}})
  set(def "${CMAKE_SOURCE_DIR}/${dir}/${lib}.def")
  # The same .def as the GNU import libraries; -k keeps the callers' decorated
  # _Name@N symbols and imports by the plain exported name.
  set(msvc_lib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${lib}.lib)
  add_custom_command(OUTPUT ${msvc_lib}
    COMMAND ${SUITE_LLVM_DLLTOOL} -m i386 -k -d "${def}" -D ${lib}.dll -l ${msvc_lib}
    DEPENDS "${def}" VERBATIM)
  add_custom_target(${lib}_msvclib DEPENDS ${msvc_lib})
  list(APPEND suite_import_libs ${lib}_implib ${lib}_ordlib ${lib}_msvclib)

  # The linker's own import library (.linker.a) names the symbols undecorated and
  # stays out of the install.
  install(TARGETS ${lib} RUNTIME DESTINATION bin
          ARCHIVE DESTINATION lib COMPONENT linker_implib EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/lib${lib}.dll.a
                ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/lib${lib}_ord.dll.a
                ${msvc_lib}
          DESTINATION lib)
  if(EXISTS "${CMAKE_SOURCE_DIR}/include/${lib}.h")
    install(FILES "${CMAKE_SOURCE_DIR}/include/${lib}.h" DESTINATION include)
  endif()
  # The record headers a library's header includes.
  file(GLOB lib_records CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/include/${lib}_records*.h")
  if(lib_records)
    install(FILES ${lib_records} DESTINATION include)
  endif()

  # The suite's DLLs it binds to (through their _ord or _imp import libraries)
  # become link dependencies of its imported target, so that a caller's
  # $<TARGET_RUNTIME_DLLS:...> lists every DLL the program needs beside it.
  get_target_property(links ${lib} LINK_LIBRARIES)
  set(deps "")
  foreach(l IN LISTS links)
    if(l MATCHES "^(.+)_(ord|imp)$" AND CMAKE_MATCH_1 IN_LIST SUITE_LIBS)
      list(APPEND deps ${SUITE_PACKAGE}::${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(deps)
    string(APPEND suite_package_deps
      "if(TARGET ${SUITE_PACKAGE}::${lib})\n"
      "  set_property(TARGET ${SUITE_PACKAGE}::${lib} PROPERTY INTERFACE_LINK_LIBRARIES ${deps})\n"
      "endif()\n")
  endif()
endforeach()
# The by-ordinal and Microsoft import libraries are otherwise made only when
# something in the tree links them; the install needs every one.
add_custom_target(suite_import_libs ALL DEPENDS ${suite_import_libs})

if(TARGET korprobe16)
  install(TARGETS korprobe16 RUNTIME DESTINATION bin)
endif()
# The suite's own programs: the inspector on the command line and the application.
if(WIN32)
  foreach(tool kordump korview)
    if(TARGET ${tool})
      install(TARGETS ${tool} RUNTIME DESTINATION bin)
    endif()
  endforeach()
  if(TARGET korview)
    install(FILES "${CMAKE_SOURCE_DIR}/tools/korview/help/korview-help.txt" DESTINATION bin)
  endif()
endif()
install(FILES "${CMAKE_SOURCE_DIR}/README.md" DESTINATION share/doc/${SUITE_PACKAGE})
install(FILES "${CMAKE_SOURCE_DIR}/companions/korprobe16/README.md"
        DESTINATION share/doc/${SUITE_PACKAGE} RENAME korprobe16.md)

list(JOIN SUITE_LIBS " " suite_libs_text)
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/ExplorerSuiteConfig.cmake.in"
  "${CMAKE_BINARY_DIR}/package/${SUITE_PACKAGE}Config.cmake"
  INSTALL_DESTINATION ${suite_cmake_dir})
# 32-bit DLLs: the version check also turns away a 64-bit caller.
write_basic_package_version_file("${CMAKE_BINARY_DIR}/package/${SUITE_PACKAGE}ConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/package/${SUITE_PACKAGE}Config.cmake"
              "${CMAKE_BINARY_DIR}/package/${SUITE_PACKAGE}ConfigVersion.cmake"
        DESTINATION ${suite_cmake_dir})

# Consumer tests: the tree is installed once into build/win/consumers/prefix, then
# a CMake project outside the tree (MinGW) and a C program made with clang-cl and
# lld-link against the .lib files build against it and run under Wine.
find_program(SUITE_CLANG_CL NAMES clang-cl-14 clang-cl)
find_program(SUITE_LLD_LINK NAMES lld-link-14 lld-link)
set(consumers ${CMAKE_BINARY_DIR}/consumers)
add_test(NAME install_layout
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${consumers}/prefix
          "-DLIBS=${SUITE_LIBS}" -DPACKAGE=${SUITE_PACKAGE}
          -P ${CMAKE_SOURCE_DIR}/tests/install/install_layout.cmake)
set_tests_properties(install_layout PROPERTIES FIXTURES_SETUP suite_installed TIMEOUT 120)
add_test(NAME install_cmake_consumer
  COMMAND ${CMAKE_COMMAND} -DPREFIX=${consumers}/prefix -DWORK=${consumers}/cmake
          -DSOURCE=${CMAKE_SOURCE_DIR}/tests/install/cmake_consumer
          -DTOOLCHAIN=${CMAKE_SOURCE_DIR}/cmake/mingw-i686.cmake
          "-DGENERATOR=${CMAKE_GENERATOR}" -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
          -P ${CMAKE_SOURCE_DIR}/tests/install/cmake_consumer.cmake)
add_test(NAME install_msvc_consumer
  COMMAND ${CMAKE_COMMAND} -DPREFIX=${consumers}/prefix -DWORK=${consumers}/msvc
          -DSOURCE=${CMAKE_SOURCE_DIR}/tests/install/msvc_consumer
          -DCLANG_CL=${SUITE_CLANG_CL} -DLLD_LINK=${SUITE_LLD_LINK} -DDLLTOOL=${SUITE_LLVM_DLLTOOL}
          -P ${CMAKE_SOURCE_DIR}/tests/install/msvc_consumer.cmake)
set_tests_properties(install_cmake_consumer install_msvc_consumer PROPERTIES
  FIXTURES_REQUIRED suite_installed TIMEOUT 300)
