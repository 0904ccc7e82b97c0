#!/usr/bin/python3
"""Compares kordump --json with winedump (from Wine's tools) on NE, LE and PE files:
NE exported entries (ordinal, segment, offset, name), resident and non-resident
names, resources (count and flags, in order) and relocations per segment; LE
objects (base, size, flags, page index and count), the header's table offsets and
the object page table; PE the export directory's header and its count of used
slots, base relocations (pages and entries), the TLS directory (and the callbacks
of 32-bit files: winedump lists none for 64-bit ones), the debug directory with
its CodeView records and the load configuration's first fields (winedump's 32-bit
listing misplaces those after the critical-section timeout). winedump decodes no
LX file and neither LE fixups nor LE entries. Prints one line per difference and
a summary.
    compare_winedump.py KORDUMP_JSON FILE...   (the JSON of `scripts/run --json --all --max=1000000 FILE...`)"""
import collections, json, re, subprocess, sys

def winedump(path, *args):
    return subprocess.run(['winedump', 'dump', *(args or ['-x']), path], capture_output=True, text=True,
                          errors='replace').stdout

def rows(j, table):
    return j.get(table, {}).get('rows', [])

def compare_ne(w, j, diff):
    we = [(int(m[1]), int(m[3]), int(m[4], 16), m[5].strip())
          for m in re.finditer(r'^\s+(\d+) (MOVABLE|FIXED) +(\d+):([0-9a-f]+) ?(.*)$', w, re.M)]
    # a constant (segment 254) is "CONST value": no segment
    we += [(int(m[1]), 254, int(m[2], 16), m[3].strip())
           for m in re.finditer(r'^\s+(\d+) CONST +([0-9a-f]+) ?(.*)$', w, re.M)]
    we.sort()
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
    h = j.get('le_header', {})
    for label, key in LE_OFFSETS:
        m = re.search(r'^    %s:\s+([0-9a-f]+)$' % re.escape(label), w, re.M)
        if m and int(m.group(1), 16) != h.get(key): diff(key, m.group(1), h.get(key))
    # Each object's pages: index in the page table, page number, type.
    wp = [(int(i, 16), int(n, 16), int(f, 16))
          for i, n, f in re.findall(r'^        ([0-9a-f]{8}) ([0-9a-f]{6}) ([0-9a-f]{2})$', w, re.M)]
    pages = rows(j, 'object_pages')
    kp = [(pages[i - 1]['number'], pages[i - 1]['page_number'], pages[i - 1]['type']) if 0 < i <= len(pages) else None
          for i, _, _ in wp]
    if wp != kp: diff('object_pages', wp[:3], kp[:3])

LE_OFFSETS = [('Offset of object table', 'object_table_offset'), ('Object page map offset', 'object_page_table_offset'),
              ('Object iterate data map offset', 'iterated_pages_offset'),
              ('Resource table offset', 'resource_table_offset'),
              ('Resident names table offset', 'resident_names_offset'), ('Entry table offset', 'entry_table_offset'),
              ('Module directives table offset', 'module_directives_offset'),
              ('Fix-up page table offset', 'fixup_page_table_offset'),
              ('Fix-up record table offset', 'fixup_records_offset'),
              ('Imported modules name table offset', 'imported_modules_offset'),
              ('Imported procedure name table offset', 'imported_procedures_offset'),
              ('Per-page checksum table offset', 'page_checksums_offset'),
              ('Fix-up section checksum', 'fixup_section_checksum'),
              ('Loader section checksum', 'loader_section_checksum'),
              ('Non-resident names table checksum', 'nonresident_names_checksum')]

def compare_pe(path, j, diff, seen):
    e = j.get('export_directory')
    w = winedump(path, '-j', 'export')
    if e and 'Exports table:' in w:
        seen('export directory')
        got = {k: int(v, 16) for k, v in re.findall(r'^  (Characteristics|TimeDateStamp):\s+([0-9A-F]+)', w, re.M)}
        for label, key in (('Ordinal base', 'ordinal_base'), ('# of functions', 'functions'), ('# of Names', 'names')):
            m = re.search(r'^  %s:\s+(\d+)' % re.escape(label), w, re.M)
            if m: got[key] = int(m.group(1))
        for label, key in (('Addresses of functions', 'address_table'), ('Addresses of name ordinals', 'ordinal_table'),
                           ('Addresses of names', 'name_table')):
            m = re.search(r'^%s: ([0-9A-F]+)' % label, w, re.M)
            if m: got[key] = int(m.group(1), 16)
        m = re.search(r'^  Name:\s+(.*)$', w, re.M)
        if m and m.group(1) != '(null)': got['name'] = m.group(1)  # (null): winedump reads no name at 0
        m = re.search(r'^  Version:\s+(\d+)\.(\d+)', w, re.M)
        if m: got['version'] = '%d.%d' % (int(m.group(1)), int(m.group(2)))
        mine = {'Characteristics' if k == 'characteristics' else 'TimeDateStamp' if k == 'time_stamp' else k: v
                for k, v in e.items()}
        bad = {k: (v, mine.get(k)) for k, v in got.items() if mine.get(k) != v}
        if bad: diff('export directory', bad, '')
        listed = len(re.findall(r'^  [0-9A-F]{8}\s+\d+ ', w, re.M))
        # A table that runs past the file: winedump lists none of it, kordump the slots the file holds
        if "Can't grab" not in w and listed != e.get('used_functions'): diff('used export slots', listed, e.get('used_functions'))
    w = winedump(path, '-j', 'reloc')
    pages = [int(p, 16) for p in re.findall(r'^  Page ([0-9a-f]+)$', w, re.M)]
    if pages or rows(j, 'base_relocation_blocks'):
        seen('base relocations')
        wr = [(int(o, 16), t) for o, t in re.findall(r'^    off ([0-9a-f]{4}) type BASED_(\S+)', w, re.M)]
        kb = [b['page'] for b in rows(j, 'base_relocation_blocks') if b['size']]  # winedump stops at the closing block
        kr = [(r['offset'], r.get('type_name', str(r['type']))) for r in rows(j, 'base_relocations')]
        if pages != kb: diff('relocation pages', pages[:4], kb[:4])
        if wr != kr: diff('relocations', len(wr), len(kr))
    t = j.get('tls_directory')
    w = winedump(path, '-j', 'tls')
    if t and 'Thread Local Storage' in w:
        seen('tls')
        m = re.search(r'Raw data\s+([0-9a-f]+)-([0-9a-f]+) \(data size \d+ zero fill size (\d+)\)', w)
        got = {'raw_data_start': int(m.group(1), 16), 'raw_data_end': int(m.group(2), 16),
               'zero_fill_size': int(m.group(3))} if m else {}
        m = re.search(r'Index address\s+([0-9a-f]+)', w)
        if m: got['index_address'] = int(m.group(1), 16)
        m = re.search(r'Characteristics\s+([0-9a-f]+)', w)
        if m: got['characteristics'] = int(m.group(1), 16)
        # winedump's addresses are 32 bits wide
        bad = {k: (v, t.get(k)) for k, v in got.items() if (t.get(k) or 0) & 0xFFFFFFFF != v}
        if bad: diff('tls directory', bad, '')
        m = re.search(r'Callbacks\s+[0-9a-f]+ -> \{([^}]*)\}', w)
        if m and j.get('optional_header', {}).get('magic') == 0x10B:
            wc = [int(x, 16) for x in m.group(1).split()]
            kc = [c['address'] for c in rows(j, 'tls_callbacks')]
            if wc != kc: diff('tls callbacks', wc, kc)
    w = winedump(path, '-j', 'debug')
    wd = re.findall(r'^  Type:\s+(\d+).*\n  SizeOfData:\s+(\d+)\n  AddressOfRawData:\s+([0-9A-F]+)\n'
                    r'  PointerToRawData:\s+([0-9A-F]+)', w, re.M)
    if wd or rows(j, 'debug_directory'):
        seen('debug directory')
        wd = [(int(a), int(b), int(c, 16), int(d, 16)) for a, b, c, d in wd]
        kd = [(d['type'], d['size'], d['address'], d['file_offset']) for d in rows(j, 'debug_directory')]
        if wd != kd: diff('debug directory', wd, kd)
        wc = [(s, g.upper(), int(a, 16), f) for s, g, a, f in
              re.findall(r'Signature:\s+(RSDS)\n\s+Guid:\s+\{([0-9a-f-]+)\}\n\s+Age:\s+([0-9a-f]+)\n\s+Filename:[ \t]*(.*)$',
                         w, re.M)]
        kc = [(c['signature'], c['guid'], c['age'], c['pdb'] or '') for c in rows(j, 'codeview')
              if c['signature'] == 'RSDS']
        if wc != kc: diff('codeview', wc, kc)
    lc = j.get('load_config')
    w = winedump(path, '-j', 'loadcfg')
    if lc and 'Loadconfig' in w:
        seen('load config')
        for label, key in (('Size', 'size'), ('TimeDateStamp', 'time_stamp'), ('MajorVersion', 'major_version'),
                           ('MinorVersion', 'minor_version'), ('GlobalFlagsClear', 'global_flags_clear'),
                           ('GlobalFlagsSet', 'global_flags_set'),
                           ('CriticalSectionDefaultTimeout', 'critical_section_default_timeout')):
            m = re.search(r'^  %s\s+0x([0-9a-f]+)' % label, w, re.M)
            if m and int(m.group(1), 16) != lc.get(key): diff('load config ' + key, m.group(1), lc.get(key))

def main():
    reports = json.load(open(sys.argv[1], encoding='utf-8'))['files']
    bad = 0
    seen = collections.Counter()
    for path, j in zip(sys.argv[2:], reports):
        w = winedump(path) if j.get('format') in ('NE', 'LE') else ''  # PE: by directory, below
        diffs = []
        diff = lambda what, a, b: diffs.append('%s: winedump %s, kordump %s' % (what, a, b))
        fmt = j.get('format')
        if fmt == 'NE': compare_ne(w, j, diff)
        elif fmt == 'LE': compare_le(w, j, diff)
        elif fmt == 'PE': compare_pe(path, j, diff, lambda what: seen.update([what]))
        else: continue
        for d in diffs: print('%s: %s' % (path, d))
        bad += bool(diffs)
        print('%s: %s, %s' % (path, fmt, 'same' if not diffs else '%d differences' % len(diffs)))
    print('PE tables compared (files):', dict(seen))
    print('%d files differ' % bad)
    return 1 if bad else 0

sys.exit(main())
