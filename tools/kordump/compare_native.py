#!/usr/bin/env python3
"""Runs the Linux kordump and the Windows one (under Wine) over the same files
and compares their JSON field by field. Only what needs the platform may differ:
where the native tool says "not available" (null) for a module's location, the
short name, version information or type-library contents it cannot read as the
platform does, the name of a language (the platform's locale data), and the
long name (a Linux path against a Windows one). Every other field, table, row,
error code and message must be the same.

With a folder, also checks `--scan` over it: one object per file, whose counts
and errors are those of the Windows tool's tables.

usage: compare_native.py NATIVE_KORDUMP WINDOWS_KORDUMP.EXE FOLDER
       compare_native.py --json NATIVE.json WINDOWS.json
Exit status 0 when they agree, 1 with the differences listed otherwise.
"""
import json
import os
import subprocess
import sys

# Fields only the platform can fill: the native tool leaves them null.
PLATFORM_FIELDS = {
    "properties": {"short_name", "version_info_bytes", "version_info_bytes_name", "has_type_library",
                   "can_register", "can_register_name"},
    "imported_modules": {"found", "path"},
    # a value in a character the code page lacks; a member of a library not at hand
    "version_values": {"value"},
    "type_library_members": {"name", "kind", "member_id", "parameters"},
}
# Meanings only the platform's locale data gives: the native tool leaves them out.
PLATFORM_MEANINGS = {"version_translations": {"language_name"}}
# Never the same on both sides: the full path in each system's own form.
ALWAYS_DIFFERENT = {"properties": {"long_name"}}
# What the native tool leaves out where it cannot read it as the platform does
# (version information of NE files or in several languages; type libraries in NE
# files): compared where both have it.
WINDOWS_ONLY = {"type_library", "type_library_types", "type_library_members",
                "version", "version_translations", "version_values"}


def compare_fields(where, section, nat, win, out):
    skip = ALWAYS_DIFFERENT.get(section, set())
    platform = PLATFORM_FIELDS.get(section, set())
    meanings = PLATFORM_MEANINGS.get(section, set())
    for key in sorted(set(nat) | set(win)):
        if key in skip or (key in meanings and key not in nat):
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


def scan_counts(report):
    """What --scan counts, from a full report of the Windows tool; None where a
    table was cut at the row limit."""
    t = lambda key: report.get(key, {"rows": [], "cut": False, "error": None})
    fmt = report.get("format")
    if fmt == "PE":
        parts = {"sections": t("sections"), "imported_modules": t("imported_modules"),
                 "imports": t("imports"), "exports": t("exports")}
        keep = {"exports": lambda r: r["kind"] != "unused"}
    elif fmt == "NE":
        parts = {"sections": t("segments"), "imported_modules": t("imported_modules"),
                 "imports": t("relocations"), "exports": t("entries")}
        keep = {"imports": lambda r: r["relocation_type"] & 3 in (1, 2),
                "exports": lambda r: r["kind"] != "unused"}
    elif fmt in ("LE", "LX"):
        names = t("resident_names")["rows"] + t("nonresident_names")["rows"]
        cut = t("resident_names")["cut"] or t("nonresident_names")["cut"]
        parts = {"sections": t("objects"), "imported_modules": t("imported_modules"),
                 "imports": t("imported_procedures"),
                 "exports": {"rows": names, "cut": cut, "error": None}}
        keep = {"exports": lambda r: r["ordinal"] != 0}
    else:
        return {k: 0 for k in ("sections", "imported_modules", "imports", "exports")}, []
    counts, errors = {}, []
    for key, table in parts.items():
        rows = [r for r in table["rows"] if keep.get(key, lambda r: True)(r)]
        counts[key] = None if table["cut"] else len(rows)
    for key, table in report.items():
        if isinstance(table, dict) and table.get("error") and "rows" in table:
            errors.append(table["error"]["code"])
    return counts, errors


def check_scan(native, folder, win_doc):
    out = []
    p = subprocess.run([native, "--scan", folder], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        out.append(f"--scan: exit status {p.returncode}: {p.stderr.decode()[:300]}")
    lines = p.stdout.decode().splitlines()
    by_file = {r["file"]: r for r in win_doc["files"]}
    if len(lines) != len(by_file):
        out.append(f"--scan: {len(lines)} objects for {len(by_file)} files")
    for line in lines:
        obj = json.loads(line)
        report = by_file.get(obj["file"])
        if report is None:
            out.append(f"--scan: {obj['file']} not among the files")
            continue
        if "format" not in report:
            if obj.get("error", {}).get("code") != report["error"]["code"]:
                out.append(f"--scan {obj['file']}: error {obj.get('error')} windows {report['error']}")
            continue
        for key in ("format", "type", "platform"):
            if obj.get(key) != report[key]:
                out.append(f"--scan {obj['file']}.{key}: {obj.get(key)} windows {report[key]}")
        counts, errors = scan_counts(report)
        for key, n in counts.items():
            if n is not None and obj.get(key) != n:
                out.append(f"--scan {obj['file']}.{key}: {obj.get(key)} windows {n}")
        for key in obj.get("cut", []):
            if counts.get(key) is not None:
                out.append(f"--scan {obj['file']}: {key} cut, the Windows tool's table is not")
        if obj["error"] is not None and obj["error"]["code"] not in errors:
            out.append(f"--scan {obj['file']}: error {obj['error']} not among the tables' {errors}")
    return out, len(lines)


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
        scan = []
    elif len(argv) == 3 and os.path.isdir(argv[2]):
        folder = argv[2]
        files = sorted(os.path.join(d, f) for d, _, names in os.walk(folder) for f in names
                       if os.path.isfile(os.path.join(d, f)))
        nat, nrc = run([argv[0], "--json", *files])
        win, wrc = run(["wine", argv[1], "--json", "--jobs=1", *files])
        if nrc != wrc:
            print(f"exit status: native {nrc}, windows {wrc}")
            return 1
        scan, scanned = check_scan(argv[0], folder, win)
        print(f"compare_native: --scan gave {scanned} objects")
    else:
        sys.exit(__doc__)
    diffs, n = compare(nat, win)
    diffs += scan
    for d in diffs[:200]:
        print(d)
    if len(diffs) > 200:
        print(f"... and {len(diffs) - 200} more")
    print(f"compare_native: {n} files, {len(diffs)} differences")
    return 1 if diffs else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
