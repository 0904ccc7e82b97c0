#!/usr/bin/python3
"""Compares kordump --json with python3-pefile on PE files: section count, imported
modules, imported procedures (name or ordinal, hint, slot) and exports (ordinal,
address, name, forwarder). Prints one line per file that differs and a summary.
    compare_pefile.py KORDUMP_JSON FILE...   (the JSON of `scripts/run --json FILE...`)"""
import json, sys
import pefile

def pefile_view(path):
    pe = pefile.PE(path, fast_load=False)
    base = pe.OPTIONAL_HEADER.ImageBase
    mods, imps = [], []
    for d in getattr(pe, 'DIRECTORY_ENTRY_IMPORT', []):
        mods.append(d.dll.decode('latin-1'))
        for i in d.imports:
            imps.append((d.dll.decode('latin-1'), i.address - base, i.ordinal if i.import_by_ordinal else 0,
                         (i.name or b'').decode('latin-1'), 0 if i.import_by_ordinal else i.hint))
    exps = []
    e = getattr(pe, 'DIRECTORY_ENTRY_EXPORT', None)
    if e:
        for s in e.symbols:
            exps.append((s.ordinal & 0xFFFF, s.address or 0, (s.name or b'').decode('latin-1'),
                         (s.forwarder or b'').decode('latin-1')))
    return len(pe.sections), mods, imps, sorted(exps)

def kor_view(j):
    mods = [m['module'] for m in j.get('imported modules', [])]
    imps = [(i['module'], int(i['slot'], 16), i['ordinal'], i['name'], i['hint']) for i in j.get('imports', [])]
    exps = sorted((x['ordinal'], int(x['address'], 16), x['name'], x['forwarder'])
                  for x in j.get('exports', []) if x['kind'] != 'unused')
    return len(j.get('sections', [])), mods, imps, exps

def main():
    data = json.load(open(sys.argv[1], encoding='latin-1'))
    same = diff = 0
    for j, path in zip(data, sys.argv[2:]):
        if 'error' in j:
            print('korlib could not open', path, j['message']); diff += 1; continue
        if j.get('format') != 'PE':
            continue  # NE and other formats: not pefile's
        a, b = kor_view(j), pefile_view(path)
        names = ('sections', 'modules', 'imports', 'exports')
        bad = [n for n, x, y in zip(names, a, b) if x != y]
        if bad:
            diff += 1
            print(path, 'differs in', ', '.join(bad))
            for n, x, y in zip(names, a, b):
                if x != y and isinstance(x, list):
                    print('   korlib only:', [v for v in x if v not in y][:3], ' pefile only:', [v for v in y if v not in x][:3])
        else:
            same += 1
    print(f'{same} files agree, {diff} differ')

main()
