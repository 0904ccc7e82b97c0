#!/usr/bin/python3
"""Compares kordump --json with winedump (from Wine's tools) on NE and LE files:
NE exported entries (ordinal, segment, offset, name), resident and non-resident
names, resources (count and flags, in order) and relocations per segment; LE
objects (base, size, flags, page index and count). Prints one line per difference
and a summary.
    compare_winedump.py KORDUMP_JSON FILE...   (the JSON of `scripts/run --json --all FILE...`)"""
import json, re, subprocess, sys

def winedump(path):
    return subprocess.run(['winedump', 'dump', '-x', path], capture_output=True, text=True,
                          errors='replace').stdout

def rows(j, table):
    return j.get(table, {}).get('rows', [])

def compare_ne(w, j, diff):
    we = [(int(m[1]), int(m[3]), int(m[4], 16), m[5].strip())
          for m in re.finditer(r'^\s+(\d+) (MOVABLE|FIXED) (\d+):([0-9a-f]+) ?(.*)$', w, re.M)]
    ke = [(e['ordinal'], e['segment'], e['offset'], e['name'])
          for e in rows(j, 'entries') if e['kind'] != 'unused']
    if we != ke: diff('entries', we[:3], ke[:3])
    for title, key in (('Resident name table', 'resident_names'), ('Non-resident name table', 'nonresident_names')):
        m = re.search(title + r':\n((?:\s+\d+: .*\n)*)', w)
        wn = [(int(a), b) for a, b in re.findall(r'^\s+(\d+): (.*)$', m.group(1), re.M)] if m else []
        kn = [(n['ordinal'], n['name']) for n in rows(j, key)]
        if wn != kn: diff(key, wn[:3], kn[:3])
    wr = re.findall(r'^  \S+ \S+ flags ([0-9a-f]{4}) length [0-9a-f]{4}$', w, re.M)
    kr = ['%04x' % r['flags'] for r in rows(j, 'resources')]
    if wr != kr: diff('resources', len(wr), len(kr))
    for m in re.finditer(r'^Segment (\d+):\n((?:  .*\n)*)', w, re.M):
        n = len(re.findall(r'^\s+\d+: ', m.group(2), re.M))
        k = [r for r in rows(j, 'relocations') if r['segment'] == int(m.group(1))]
        if n != len(k): diff('relocations of segment ' + m.group(1), n, len(k))

def compare_le(w, j, diff):
    wo = [(int(b, 16), int(s, 16), int(f, 16), int(i, 16), int(c, 16))
          for b, s, f, i, c in re.findall(r'^    \d{4} ([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8})',
                                          w, re.M)]
    ko = [(o['base_address'], o['virtual_size'], o['flags'], o['page_index'], o['page_count'])
          for o in rows(j, 'objects')]
    if wo != ko: diff('objects', wo, ko)

def main():
    reports = json.load(open(sys.argv[1], encoding='utf-8'))['files']
    bad = 0
    for path, j in zip(sys.argv[2:], reports):
        w = winedump(path)
        diffs = []
        diff = lambda what, a, b: diffs.append('%s: winedump %s, kordump %s' % (what, a, b))
        fmt = j.get('format')
        if fmt == 'NE': compare_ne(w, j, diff)
        elif fmt == 'LE': compare_le(w, j, diff)
        else: continue
        for d in diffs: print('%s: %s' % (path, d))
        bad += bool(diffs)
        print('%s: %s, %s' % (path, fmt, 'same' if not diffs else '%d differences' % len(diffs)))
    return 1 if bad else 0

sys.exit(main())
