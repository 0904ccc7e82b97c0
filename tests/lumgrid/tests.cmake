# The full-disk save test needs a file system small enough to fill: a 64 KiB tmpfs
# mounted for the run and removed after it. Without the right to mount (not root),
# the folder stays an ordinary one and the test skips itself.
set(lum_full_fs ${CMAKE_BINARY_DIR}/full_fs)
add_test(NAME lumgrid_full_fs_mount COMMAND sh -c
  "mkdir -p '${lum_full_fs}' && { mountpoint -q '${lum_full_fs}' || mount -t tmpfs -o size=64k tmpfs '${lum_full_fs}' 2>/dev/null || echo 'no tmpfs: the full-disk test skips'; }")
add_test(NAME lumgrid_full_fs_unmount COMMAND sh -c
  "! mountpoint -q '${lum_full_fs}' || umount '${lum_full_fs}'")
set_tests_properties(lumgrid_full_fs_mount PROPERTIES FIXTURES_SETUP lum_full_fs)
set_tests_properties(lumgrid_full_fs_unmount PROPERTIES FIXTURES_CLEANUP lum_full_fs)
set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED lum_full_fs ENVIRONMENT "LUM_FULL_FS=${lum_full_fs}")
