#!/usr/bin/python3
"""Compares kordump --json with python3-pefile on PE files: file and optional header
fields, data directories, sections, imported modules, imported procedures (name or ordinal, hint,
slot), delay imports, exports (ordinal, address, name, forwarder) and the resource
tree (type, name, language, size, address, code page). Prints one line per file
that differs and a summary.
    compare_pefile.py KORDUMP_JSON FILE...   (the JSON of `scripts/run --json --max=1000000 FILE...`)"""
import json, sys
import pefile

HEADER = ('machine', 'sections', 'time_stamp', 'characteristics', 'entry_point', 'image_base', 'subsystem',
          'dll_characteristics', 'checksum', 'image_size', 'headers_size', 'stack_reserve', 'stack_commit',
          'heap_reserve', 'heap_commit', 'section_alignment', 'file_alignment')

def pefile_view(path):
    pe = pefile.PE(path, fast_load=False)
    base = pe.OPTIONAL_HEADER.ImageBase
    fh, oh = pe.FILE_HEADER, pe.OPTIONAL_HEADER
    head = dict(machine=fh.Machine, sections=fh.NumberOfSections, time_stamp=fh.TimeDateStamp,
                characteristics=fh.Characteristics, entry_point=oh.AddressOfEntryPoint, image_base=oh.ImageBase,
                subsystem=oh.Subsystem, dll_characteristics=oh.DllCharacteristics, checksum=oh.CheckSum,
                image_size=oh.SizeOfImage, headers_size=oh.SizeOfHeaders, stack_reserve=oh.SizeOfStackReserve,
                stack_commit=oh.SizeOfStackCommit, heap_reserve=oh.SizeOfHeapReserve,
                heap_commit=oh.SizeOfHeapCommit, section_alignment=oh.SectionAlignment,
                file_alignment=oh.FileAlignment)
    # kordump lists all 16 directories; pefile those the header counts.
    dirs = [(d.VirtualAddress, d.Size) for d in oh.DATA_DIRECTORY[:16]]
    secs = [(s.Name.rstrip(b'\0').decode('latin-1'), s.VirtualAddress, s.Misc_VirtualSize, s.PointerToRawData,
             s.SizeOfRawData, s.Characteristics) for s in pe.sections]
    mods, imps = [], []
    for d in getattr(pe, 'DIRECTORY_ENTRY_IMPORT', []):
        mods.append(d.dll.decode('latin-1'))
        for i in d.imports:
            imps.append((d.dll.decode('latin-1'), i.address - base, i.ordinal if i.import_by_ordinal else None,
                         None if i.import_by_ordinal else (i.name or b'').decode('latin-1'),
                         None if i.import_by_ordinal else i.hint))
    delay = []
    for d in getattr(pe, 'DIRECTORY_ENTRY_DELAY_IMPORT', []):
        for i in d.imports:
            delay.append((d.dll.decode('latin-1'), i.address - base, i.ordinal if i.import_by_ordinal else None,
                          None if i.import_by_ordinal else (i.name or b'').decode('latin-1')))
    exps = []
    e = getattr(pe, 'DIRECTORY_ENTRY_EXPORT', None)
    if e:
        for s in e.symbols:
            exps.append((s.ordinal & 0xFFFF, s.address or 0, (s.name or b'').decode('latin-1'),
                         (s.forwarder or b'').decode('latin-1')))
    res = []
    key = lambda x: str(x.name) if x.name is not None else x.id
    r = getattr(pe, 'DIRECTORY_ENTRY_RESOURCE', None)
    for t in (r.entries if r else []):
        for n in (t.directory.entries if hasattr(t, 'directory') else []):
            for l in (n.directory.entries if hasattr(n, 'directory') else []):
                if hasattr(l, 'data'):
                    res.append((key(t), key(n), l.id, l.data.struct.Size, l.data.struct.OffsetToData,
                                l.data.struct.CodePage))
    return head, dirs, secs, mods, imps, delay, sorted(exps), res

def kor_view(j, ndirs):
    head = {}
    for g in ('file_header', 'optional_header'):
        for k, v in j.get(g, {}).items():
            if k in HEADER: head[k] = v
    rows = lambda t: j.get(t, {}).get('rows', [])
    dirs = [(d['address'], d['size']) for d in rows('data_directories')][:ndirs]
    secs = [(s['stored_name'], s['virtual_address'], s['virtual_size'], s['raw_offset'], s['raw_size'], s['flags'])
            for s in rows('sections')]
    mods = [m['module'] for m in rows('imported_modules')]
    imps = [(i['module'], i['slot'], i['ordinal'], i['name'], i['hint']) for i in rows('imports')]
    delay = [(i['module'], i['slot'], i['ordinal'], i['name']) for i in rows('delay_imports')]
    exps = sorted((x['ordinal'], x['address'], x['name'], x['forwarder']) for x in rows('exports') if x['kind'] != 'unused')
    res = [(r['type'] if r['type_id'] is None else r['type_id'], r['name'] if r['name_id'] is None else r['name_id'],
            r['language'], r['size'], r['address'], r['codepage']) for r in rows('resources')]
    return head, dirs, secs, mods, imps, delay, exps, res

def main():
    data = json.load(open(sys.argv[1], encoding='utf-8'))
    same = diff = 0
    for j, path in zip(data['files'], sys.argv[2:]):
        if 'error' in j:
            print('korlib could not open', path, j['error']['message']); diff += 1; continue
        if j.get('format') != 'PE':
            continue  # NE and other formats: not pefile's
        b = pefile_view(path)
        a = kor_view(j, len(b[1]))
        names = ('headers', 'data directories', 'sections', 'modules', 'imports', 'delay imports', 'exports', 'resources')
        bad = [n for n, x, y in zip(names, a, b) if x != y]
        if bad:
            diff += 1
            print(path, 'differs in', ', '.join(bad))
            for n, x, y in zip(names, a, b):
                if x != y and isinstance(x, dict):
                    print('   ', {k: (x.get(k), y.get(k)) for k in y if x.get(k) != y.get(k)})
                elif x != y:
                    print('   kordump only:', [v for v in x if v not in y][:3], ' pefile only:', [v for v in y if v not in x][:3])
        else:
            same += 1
    print(f'{same} files agree, {diff} differ')
    return 1 if diff else 0

sys.exit(main())
