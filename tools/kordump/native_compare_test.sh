#!/usr/bin/env bash
# The Linux kordump against the Windows one: both over every sample, their JSON
# compared field by field (compare_native.py), and --scan's counts against the
# Windows tool's tables. Skipped (77) when the native tree has not been built.
#   native_compare_test.sh ROOT KORDUMP_EXE SAMPLES_DIR
set -u
root=$1 exe=$2 samples=$3
native="$root/build/native/tools/kordump/kordump"
if [ ! -x "$native" ]; then
  echo "no native kordump at $native (scripts/build builds it)"
  exit 77
fi
. "$root/scripts/wine-env"

python3 "$root/tools/kordump/compare_native.py" "$native" "$exe" "$samples"
