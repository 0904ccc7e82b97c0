#!/usr/bin/env bash
# kordump over 64-bit libraries: both builds print the same JSON for them
# (native_compare_test.sh), and it agrees with python3-pefile on headers, data
# directories, sections, imports, delay imports, exports, resources and the
# directories kordump decodes itself, with the header fields' offsets
# (compare_pefile.py). Skipped (77) when the native tree has not been built.
#   wide_test.sh ROOT KORDUMP_EXE FOLDER
set -u
root=$1 exe=$2 dir=$3
bash "$root/tools/kordump/native_compare_test.sh" "$root" "$exe" "$dir" || exit $?
files=("$dir"/*)
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$root/build/native/tools/kordump/kordump" --json --all --max=1000000 "${files[@]}" >"$json" || exit 1
# pefile is Debian's, beside the system's own interpreter.
/usr/bin/python3 "$root/tools/kordump/compare_pefile.py" "$json" "${files[@]}"
