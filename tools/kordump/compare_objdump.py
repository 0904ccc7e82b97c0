#!/usr/bin/python3
"""Compares kordump --json with `objdump -p` on PE files: the file and optional
header fields objdump prints, the data directories (address and size) and the
section names of `objdump -h` (long names resolved), the export directory's
header, the base relocation blocks (address, size, fixups) and entries (address,
type), and the debug directory with its CodeView records. objdump reads no optional
header field past the header's stated size, the loader (and kordump) does: tiny
images differ there. Prints one line per field
that differs and a summary.
    compare_objdump.py KORDUMP_JSON FILE...   (the JSON of `scripts/run --json FILE...`)"""
import collections, json, re, subprocess, sys

FIELDS = {  # objdump's name: (kordump group, key)
    'Characteristics': ('file_header', 'characteristics'), 'AddressOfEntryPoint': ('optional_header', 'entry_point'),
    'BaseOfCode': ('optional_header', 'code_base'), 'ImageBase': ('optional_header', 'image_base'),
    'SectionAlignment': ('optional_header', 'section_alignment'), 'FileAlignment': ('optional_header', 'file_alignment'),
    'SizeOfImage': ('optional_header', 'image_size'), 'SizeOfHeaders': ('optional_header', 'headers_size'),
    'CheckSum': ('optional_header', 'checksum'), 'Subsystem': ('optional_header', 'subsystem'),
    'DllCharacteristics': ('optional_header', 'dll_characteristics'),
    'SizeOfStackReserve': ('optional_header', 'stack_reserve'), 'SizeOfStackCommit': ('optional_header', 'stack_commit'),
    'SizeOfHeapReserve': ('optional_header', 'heap_reserve'), 'SizeOfHeapCommit': ('optional_header', 'heap_commit'),
    'SizeOfCode': ('optional_header', 'code_size'), 'LoaderFlags': ('optional_header', 'loader_flags'),
    'NumberOfRvaAndSizes': ('optional_header', 'data_directories'),
}

def objdump(path):
    p = subprocess.run(['objdump', '-p', '-h', path], capture_output=True, text=True, errors='replace').stdout
    f = {}
    for name in FIELDS:
        m = re.search(r'^%s\s+(?:0x)?([0-9a-fA-F]+)' % name, p, re.M)
        if m: f[name] = int(m.group(1), 16)
    dirs = [(int(a, 16), int(s, 16)) for a, s in re.findall(r'^Entry [0-9a-f] ([0-9a-f]{8}) ([0-9a-f]{8})', p, re.M)]
    secs = re.findall(r'^\s+\d+ (\S+)\s+[0-9a-f]{8} ', p, re.M)
    return f, dirs, secs, more(p)

EXPORT = [('characteristics', r'^Export Flags\s+([0-9a-f]+)'), ('time_stamp', r'^Time/Date stamp\s+([0-9a-f]+)'),
          ('name_address', r'^Name\s+([0-9a-f]+)'), ('ordinal_base', r'^Ordinal Base\s+(-?[0-9]+)'),
          ('functions', r'^\tExport Address Table\s+([0-9a-f]+)\n\t\[Name'),
          ('names', r'^\t\[Name Pointer/Ordinal\] Table\s+([0-9a-f]+)'),
          ('address_table', r'^Table Addresses\n\tExport Address Table\s+([0-9a-f]+)'),
          ('name_table', r'^\tName Pointer Table\s+([0-9a-f]+)'), ('ordinal_table', r'^\tOrdinal Table\s+([0-9a-f]+)')]

def more(p):
    """The export header, relocations and debug entries of objdump -p's text."""
    exp = {}
    if 'The Export Tables' in p:
        for key, rx in EXPORT:
            m = re.search(rx, p, re.M)
            if m: exp[key] = int(m.group(1), 10 if key == 'ordinal_base' else 16)
        m = re.search(r'^Major/Minor\s+(\d+)/(\d+)', p, re.M)
        if m: exp['version'] = '%s.%s' % m.groups()
    blocks = [(int(a, 16), int(s), int(n)) for a, s, n in
              re.findall(r'^Virtual Address: ([0-9a-f]+) Chunk size (\d+) \(0x[0-9a-f]+\) Number of fixups (\d+)', p, re.M)]
    relocs = [(int(a, 16), t) for a, t in re.findall(r'^\treloc\s+\d+ offset\s+[0-9a-f]+ \[([0-9a-f]+)\] (\S+)', p, re.M)]
    debug = [(int(t), int(s, 16), int(r, 16), int(o, 16)) for t, s, r, o in
             re.findall(r'^\s+(\d+)\s+.*? ([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8})$',
                        p.split('Type                Size     Rva      Offset', 1)[1] if 'Type                Size' in p else '', re.M)]
    cv = [(f, sig, int(age), pdb) for f, sig, age, pdb in
          re.findall(r'^\(format (\S+) signature ([0-9a-f]+) age (\d+)(?: pdb (.*))?\)$', p, re.M)]
    return exp, blocks, relocs, debug, cv

def kor_more(j):
    rows = lambda t: j.get(t, {}).get('rows', [])
    e = j.get('export_directory', {})
    exp = {k: e[k] for k, _ in EXPORT + [('version', '')] if k in e}
    # objdump stops at the closing block of size 0 without printing it
    blocks = [(b['page'], b['size'], b['entries']) for b in rows('base_relocation_blocks') if b['size']]
    relocs = [(r['address'], r.get('type_name', str(r['type']))) for r in rows('base_relocations')]
    debug = [(d['type'], d['size'], d['address'], d['file_offset']) for d in rows('debug_directory')]
    def raw_guid(g):  # objdump prints the GUID's fields as numbers, then its last eight bytes
        return g.replace('-', '').lower() if g else None
    cv = [(c['signature'], raw_guid(c['guid']), c['age'], c['pdb'] or '(none)') for c in rows('codeview')
          if c['signature'] == 'RSDS']
    return exp, blocks, relocs, debug, cv

def main():
    data = json.load(open(sys.argv[1], encoding='utf-8'))
    same = diff = 0
    present, differs = collections.Counter(), collections.Counter()
    for j, path in zip(data['files'], sys.argv[2:]):
        if j.get('format') != 'PE':
            continue
        f, dirs, secs, extra = objdump(path)
        if not f:
            print(path, 'objdump read no header'); continue
        bad = []
        for name, value in f.items():
            g, k = FIELDS[name]
            if j.get(g, {}).get(k) != value: bad.append('%s: objdump %#x, kordump %s' % (name, value, j.get(g, {}).get(k)))
        # objdump prints an entry of size 0 as 0 0, whatever its address
        kd = [(d['address'] if d['size'] else 0, d['size']) for d in j['data_directories']['rows']]
        if dirs and kd[:len(dirs)] != dirs: bad.append('data directories')
        ks = [s['name'] for s in j['sections']['rows']]
        if secs and ks != secs: bad.append('sections: objdump %s, kordump %s' % (secs[:4], ks[:4]))
        mine = kor_more(j)
        if '.reloc' not in ks:  # objdump decodes relocations only from a section of that name
            mine = (mine[0], [], []) + mine[3:]
        for name, a, b in zip(('export directory', 'relocation blocks', 'relocations', 'debug directory', 'codeview'),
                              mine, extra):
            if b: present[name] += 1
            # objdump gives the export header's fields it finds; kordump has them all
            if isinstance(b, dict): a = {k: v for k, v in a.items() if k in b}
            if a != b:
                differs[name] += 1
                bad.append('%s: objdump %s, kordump %s' % (name, str(b)[:200], str(a)[:200]))
        for b in bad: print(path, b)
        diff += bool(bad); same += not bad
    print('tables (files where objdump has the table / where it differs):',
          ', '.join(f'{n} {present[n]}/{differs[n]}' for n in present))
    print(f'{same} files agree, {diff} differ')

main()
