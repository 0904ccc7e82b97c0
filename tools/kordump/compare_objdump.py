#!/usr/bin/python3
"""Compares kordump --json with `objdump -p` on PE files: the file and optional
header fields objdump prints, the data directories (address and size) and the
section names of `objdump -h` (long names resolved). objdump reads no optional
header field past the header's stated size, the loader (and kordump) does: tiny
images differ there. Prints one line per field
that differs and a summary.
    compare_objdump.py KORDUMP_JSON FILE...   (the JSON of `scripts/run --json FILE...`)"""
import json, re, subprocess, sys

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
    return f, dirs, secs

def main():
    data = json.load(open(sys.argv[1], encoding='utf-8'))
    same = diff = 0
    for j, path in zip(data['files'], sys.argv[2:]):
        if j.get('format') != 'PE':
            continue
        f, dirs, secs = objdump(path)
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
        for b in bad: print(path, b)
        diff += bool(bad); same += not bad
    print(f'{same} files agree, {diff} differ')

main()
