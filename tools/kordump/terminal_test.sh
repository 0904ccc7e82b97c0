#!/usr/bin/env bash
# kordump writing to a terminal: a dump of the platform's kernel32.dll through a
# pseudo-terminal must take about as long as to a file and send about as many
# bytes (when every line was a console write of its own it took a minute and
# 3 MB). Also: many files through scripts/run, past Windows' command-line limit,
# and nothing but the dump on its output.
#   terminal_test.sh ROOT KORDUMP_EXE
set -u
root=$1 exe=$2
. "$root/scripts/wine-env"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
dll='C:\windows\system32\kernel32.dll'

wine "$exe" "$dll" > "$tmp/file.txt"
start=$(date +%s%N)
script -qec "wine '$exe' '$dll'" /dev/null > "$tmp/tty.txt" 2>&1
rc=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
file_bytes=$(wc -c < "$tmp/file.txt")
tty_bytes=$(wc -c < "$tmp/tty.txt")
echo "to a file: $file_bytes bytes; to a terminal: $tty_bytes bytes in $ms ms (exit $rc)"
[ $rc -eq 0 ] || { echo "FAIL: exit status $rc"; fail=1; }
[ "$ms" -lt 10000 ] || { echo "FAIL: the terminal took $ms ms"; fail=1; }
[ "$tty_bytes" -lt $((file_bytes * 2)) ] || { echo "FAIL: $tty_bytes bytes of terminal traffic"; fail=1; }
grep -q "can unregister" "$tmp/tty.txt" || { echo "FAIL: the dump did not reach the terminal whole"; fail=1; }

# 900 names (about 32,000 characters as Windows paths): one report each.
sample="$root/build/win/bin/korlib.dll"
files=()
for i in $(seq 1 900); do files+=("$sample"); done
"$root/scripts/run" --json --max=1 "${files[@]}" > "$tmp/many.json" 2> "$tmp/many.err"
rc=$?
n=$(grep -c '^{"file": ' "$tmp/many.json")
echo "scripts/run with 900 files: exit $rc, $n reports, $(wc -c < "$tmp/many.err") bytes on standard error"
[ $rc -eq 0 ] && [ "$n" -eq 900 ] || { echo "FAIL: scripts/run with many files"; fail=1; }
[ -s "$tmp/many.err" ] && { echo "FAIL: standard error:"; head -5 "$tmp/many.err"; fail=1; }
exit $fail
