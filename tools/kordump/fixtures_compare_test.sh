#!/usr/bin/env bash
# The Linux kordump against the Windows one over the suite's own files that carry
# version information and type libraries: widl's libraries (tests/fixtures/typelib),
# the Windows tree's DLLs with a type library or a version resource, and the
# version resources the native tree writes (make_version_pe). Skipped (77) when the
# native tree has not been built.
#   fixtures_compare_test.sh ROOT KORDUMP_EXE WINDOWS_BIN_DIR
set -u
root=$1 exe=$2 bin=$3
native="$root/build/native/tools/kordump/kordump"
if [ ! -x "$native" ]; then
  echo "no native kordump at $native (scripts/build builds it)"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$root"/tests/fixtures/typelib/*.tlb "$bin/kor_typelib_only.dll" "$bin/kor_version_fixture.dll" "$dir/" || exit 1
if [ -d "$root/build/native/version_pe" ]; then cp "$root"/build/native/version_pe/* "$dir/"; fi
. "$root/scripts/wine-env"
python3 "$root/tools/kordump/compare_native.py" "$native" "$exe" "$dir"
