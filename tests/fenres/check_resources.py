#!/usr/bin/env python3
"""Reads fenres.dll's resource directory and export table with pefile, a reader
independent of the system loader the Wine tests use, and checks the resource
types, ids, languages, string ids, icon images and the export ordinals.

Usage: check_resources.py path/to/fenres.dll   (exit status 0 when all agree)
"""
import struct
import sys

import pefile

UK, US = 2057, 1033
RT = {'CURSOR': 1, 'ICON': 3, 'MENU': 4, 'DIALOG': 5, 'STRING': 6, 'ACCELERATOR': 9,
      'GROUP_CURSOR': 12, 'GROUP_ICON': 14, 'VERSION': 16}

STRING_RANGES = [
    (201, 229), (419, 423), (500, 509), (700, 768), (770, 770), (772, 776), (800, 800),
    (809, 818), (821, 840), (914, 947), (949, 952), (955, 955), (957, 957), (959, 964),
    (966, 968), (970, 1025), (1027, 1041), (1044, 1081), (1083, 1099), (1110, 1215),
    (1219, 1291), (1293, 1392), (1397, 1477), (1841, 1859), (1900, 1929), (1950, 1989),
    (1992, 2007), (2009, 2011), (2014, 2019), (2023, 2033), (2035, 2088), (2090, 2093),
    (2094, 2112), (2114, 2121), (2134, 2141), (2143, 2144), (2146, 2147), (2154, 2157),
    (2159, 2161), (2163, 2169), (5011, 5014), (5022, 5023), (5031, 5033), (5065, 5068),
]

ICON_GROUPS = list(range(100, 138)) + [140, 141, 142]
BOTH = [(32, 4), (16, 4), (32, 8), (16, 8)]
ICON_IMAGES = {i: BOTH for i in (100, 117, 120, 121, 140)}
ICON_IMAGES.update({i: [(32, 4), (16, 4)] for i in (111, 129, 142)})
ICON_IMAGES.update({141: [(32, 4), (32, 8)], 135: [(16, 4), (16, 8)], 136: [(16, 4), (16, 8)]})
ICON_IMAGES[132] = [(s, b) for b in (4, 8) for s in (16, 32, 48)] + [(52, 8)]

EXPORTS = {1: 'FenGetDLLHandle', 2: 'FenStr', 3: 'FenMenu', 4: 'FenIcon', 5: 'FenCursor',
           6: 'Fen', 7: 'FenAccel', 8: 'FenDlg'}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def main(path):
    pe = pefile.PE(path)
    res = {}  # type -> {id: {lang: data}}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        check(t.name is None, 'named resource type %s' % t.name)
        by_id = res.setdefault(t.id, {})
        for e in t.directory.entries:
            check(e.name is None, 'named resource %s in type %s' % (e.name, t.id))
            langs = by_id.setdefault(e.id, {})
            for lang in e.directory.entries:
                d = lang.data.struct
                langs[lang.id] = pe.get_data(d.OffsetToData, d.Size)

    check(set(res) == set(RT.values()), 'resource types %s' % sorted(res))
    expect_ids = {
        'MENU': {7001, 7100, 7101, 7102, 7103, 7104, 7105},
        'ACCELERATOR': {7002},
        'DIALOG': {5000, 5010, 5020, 5030, 5060},
        'GROUP_ICON': set(ICON_GROUPS),
        'GROUP_CURSOR': {200},
        'VERSION': {1},
    }
    for name, ids in expect_ids.items():
        got = set(res.get(RT[name], {}))
        check(got == ids, '%s ids: missing %s, extra %s' % (name, sorted(ids - got), sorted(got - ids)))

    # Every resource in exactly one language: the version block in 1033, the rest in 2057.
    for type_id, by_id in res.items():
        want = US if type_id == RT['VERSION'] else UK
        for rid, langs in by_id.items():
            check(list(langs) == [want], 'type %d id %d languages %s' % (type_id, rid, list(langs)))

    def data(type_name, rid):
        langs = res.get(RT[type_name], {}).get(rid, {})
        return next(iter(langs.values()), b'')

    # Strings: 16 per block, block n holds ids (n-1)*16 .. (n-1)*16+15.
    got_strings = set()
    for block, langs in res.get(RT['STRING'], {}).items():
        raw = next(iter(langs.values()))
        off = 0
        for k in range(16):
            (n,) = struct.unpack_from('<H', raw, off)
            off += 2
            if n:
                got_strings.add((block - 1) * 16 + k)
            off += 2 * n
        check(off == len(raw), 'string block %d has %d trailing bytes' % (block, len(raw) - off))
    want_strings = {i for a, b in STRING_RANGES for i in range(a, b + 1)}
    check(got_strings == want_strings, 'string ids: missing %s, extra %s'
          % (sorted(want_strings - got_strings), sorted(got_strings - want_strings)))

    # Icon groups and their images; every stored image belongs to exactly one group.
    used_icons = []
    for gid in ICON_GROUPS:
        raw = data('GROUP_ICON', gid)
        if not check(len(raw) >= 6, 'icon group %d empty' % gid):
            continue
        _, kind, count = struct.unpack_from('<HHH', raw, 0)
        check(kind == 1, 'icon group %d kind %d' % (gid, kind))
        images = []
        for k in range(count):
            w, h, colours, _, planes, bits, size, iid = struct.unpack_from('<BBBBHHIH', raw, 6 + 14 * k)
            images.append((w or 256, bits))
            check(w == h, 'icon group %d image %d not square' % (gid, iid))
            used_icons.append(iid)
            img = data('ICON', iid)
            check(len(img) == size, 'icon %d size %d, directory says %d' % (iid, len(img), size))
            if len(img) >= 40:
                _, bw, bh, _, bbits = struct.unpack_from('<IiiHH', img, 0)
                check((bw, bh, bbits) == (w, 2 * h, bits), 'icon %d header %s' % (iid, (bw, bh, bbits)))
        want = ICON_IMAGES.get(gid, [(16, 4)])
        check(sorted(images) == sorted(want), 'icon group %d images %s' % (gid, images))
    check(sorted(used_icons) == sorted(res.get(RT['ICON'], {})), 'icon images not matching their groups')

    raw = data('GROUP_CURSOR', 200)
    count = struct.unpack_from('<H', raw, 4)[0] if len(raw) >= 6 else 0
    check(count == 1, 'cursor group 200 holds %d cursors' % count)
    if count == 1:
        cid = struct.unpack_from('<H', raw, 6 + 12)[0]
        check(list(res.get(RT['CURSOR'], {})) == [cid], 'cursor images %s' % list(res.get(RT['CURSOR'], {})))

    # Version block: a DLL, translation US English.
    fixed = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, 'VS_FIXEDFILEINFO') else None
    check(fixed is not None and fixed.FileType == 2, 'version block file type')
    translations = [v for fi in getattr(pe, 'FileInfo', []) for entry in fi
                    if getattr(entry, 'Key', b'') == b'VarFileInfo' for var in entry.Var
                    for v in var.entry.values()]
    check(any(t.startswith('0x0409') for t in translations), 'version translation %s' % translations)

    exports = {s.ordinal: (s.name or b'').decode() for s in pe.DIRECTORY_ENTRY_EXPORT.symbols}
    check(exports == EXPORTS, 'exports %s' % exports)

    for f in failures:
        print('FAIL:', f)
    print('fenres resource check: %d problem(s)' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
