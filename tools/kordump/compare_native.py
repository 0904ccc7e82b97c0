#!/usr/bin/env python3
"""Runs the Linux kordump and the Windows one (under Wine) over the same files
and compares their JSON field by field. Only what needs the platform may differ:
where the native tool says "not available" (null) for a module's location, the
short name, the version information or what the type-library loader says, and
the long name (a Linux path against a Windows one). Every other field, table,
row, error code and message must be the same.

usage: compare_native.py NATIVE_KORDUMP WINDOWS_KORDUMP.EXE FILE...
       compare_native.py --json NATIVE.json WINDOWS.json
Exit status 0 when they agree, 1 with the differences listed otherwise.
"""
import json
import subprocess
import sys

# Fields only the platform can fill: the native tool leaves them null.
PLATFORM_FIELDS = {
    "properties": {"short_name", "version_info_bytes", "version_info_bytes_name", "has_type_library",
                   "can_register", "can_register_name"},
    "imported_modules": {"found", "path"},
}
# Never the same on both sides: the full path in each system's own form.
ALWAYS_DIFFERENT = {"properties": {"long_name"}}
# What only the Windows tool has: the type library's contents from the loader.
WINDOWS_ONLY = {"type_library", "type_library_types", "type_library_members"}


def compare_fields(where, section, nat, win, out):
    skip = ALWAYS_DIFFERENT.get(section, set())
    platform = PLATFORM_FIELDS.get(section, set())
    for key in sorted(set(nat) | set(win)):
        if key in skip:
            continue
        n, w = nat.get(key, "(absent)"), win.get(key, "(absent)")
        if key in platform:
            # "not available": null, and its meaning left out with it
            if n is None or (n == "(absent)" and nat.get(key[: -len("_name")]) is None):
                continue
        if n != w:
            out.append(f"{where}.{key}: native {json.dumps(n)[:200]} windows {json.dumps(w)[:200]}")


def compare_file(nat, win, out):
    where = nat.get("file", "?")
    if nat.get("file") != win.get("file"):
        out.append(f"file order: native {nat.get('file')} windows {win.get('file')}")
        return
    keys = set(nat) | set(win)
    for key in sorted(keys):
        if key in WINDOWS_ONLY and key not in nat:
            continue
        n, w = nat.get(key), win.get(key)
        if key not in nat or key not in win:
            out.append(f"{where}: {key} only in {'windows' if key in win else 'native'}")
        elif isinstance(n, dict) and "rows" in n and isinstance(w, dict):
            for part in ("cut", "error"):
                if n.get(part) != w.get(part):
                    out.append(f"{where}.{key}.{part}: native {n.get(part)} windows {w.get(part)}")
            nr, wr = n["rows"], w.get("rows", [])
            if len(nr) != len(wr):
                out.append(f"{where}.{key}: {len(nr)} rows native, {len(wr)} windows")
            for i, (a, b) in enumerate(zip(nr, wr)):
                compare_fields(f"{where}.{key}[{i}]", key, a, b, out)
        elif isinstance(n, dict) and isinstance(w, dict):
            compare_fields(f"{where}.{key}", key, n, w, out)
        elif n != w:
            out.append(f"{where}.{key}: native {json.dumps(n)[:200]} windows {json.dumps(w)[:200]}")


def compare(nat_doc, win_doc):
    out = []
    if nat_doc.get("schema_version") != win_doc.get("schema_version"):
        out.append("schema_version differs")
    nf, wf = nat_doc.get("files", []), win_doc.get("files", [])
    if len(nf) != len(wf):
        out.append(f"{len(nf)} files native, {len(wf)} windows")
    for a, b in zip(nf, wf):
        compare_file(a, b, out)
    return out, len(nf)


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode not in (0, 1):
        sys.exit(f"compare_native: {cmd[0]} ended with status {p.returncode}: {p.stderr.decode()[:500]}")
    return json.loads(p.stdout), p.returncode


def main(argv):
    if len(argv) == 3 and argv[0] == "--json":
        with open(argv[1]) as f:
            nat = json.load(f)
        with open(argv[2]) as f:
            win = json.load(f)
    elif len(argv) >= 3:
        files = argv[2:]
        nat, nrc = run([argv[0], "--json", *files])
        win, wrc = run(["wine", argv[1], "--json", "--jobs=1", *files])
        if nrc != wrc:
            print(f"exit status: native {nrc}, windows {wrc}")
            return 1
    else:
        sys.exit(__doc__)
    diffs, n = compare(nat, win)
    for d in diffs[:200]:
        print(d)
    if len(diffs) > 200:
        print(f"... and {len(diffs) - 200} more")
    print(f"compare_native: {n} files, {len(diffs)} differences")
    return 1 if diffs else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
