#!/usr/bin/python3
"""Compares kordump --json with python3-pefile on PE files: file and optional header
fields, data directories, sections, imported modules, imported procedures (name or ordinal, hint,
slot), delay imports, exports (ordinal, address, name, forwarder) and the resource
tree (type, name, language, size, address, code page); the DOS header, the export
directory's header (with the count of used slots against pefile's symbols), base
relocation blocks and entries, the TLS directory and its callbacks, the debug
directory and its CodeView records, the load configuration, and with --all the
file offsets of the header fields. Prints one line per file that differs, the
tables that differ most often, and a summary.
    compare_pefile.py KORDUMP_JSON FILE...   (the JSON of `scripts/run --json --max=1000000 [--all] FILE...`)"""
import collections, json, sys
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
    return (head, dirs, secs, mods, imps, delay, sorted(exps), res) + pefile_more(pe)

DOS = dict(e_cblp='last_page_bytes', e_cp='pages', e_crlc='relocations', e_cparhdr='header_paragraphs',
           e_minalloc='min_extra_paragraphs', e_maxalloc='max_extra_paragraphs', e_csum='checksum',
           e_lfarlc='relocation_table_offset', e_ovno='overlay', e_oemid='oem_id', e_oeminfo='oem_info',
           e_lfanew='new_header_offset')
EXPORT = dict(Characteristics='characteristics', TimeDateStamp='time_stamp', Name='name_address',
              Base='ordinal_base', NumberOfFunctions='functions', NumberOfNames='names',
              AddressOfFunctions='address_table', AddressOfNames='name_table', AddressOfNameOrdinals='ordinal_table')
TLS = dict(StartAddressOfRawData='raw_data_start', EndAddressOfRawData='raw_data_end',
           AddressOfIndex='index_address', AddressOfCallBacks='callbacks_address', SizeOfZeroFill='zero_fill_size',
           Characteristics='characteristics')
LOAD_CONFIG = dict(
    Size='size', TimeDateStamp='time_stamp', MajorVersion='major_version', MinorVersion='minor_version',
    GlobalFlagsClear='global_flags_clear', GlobalFlagsSet='global_flags_set',
    CriticalSectionDefaultTimeout='critical_section_default_timeout',
    DeCommitFreeBlockThreshold='decommit_free_block_threshold', DeCommitTotalFreeThreshold='decommit_total_free_threshold',
    LockPrefixTable='lock_prefix_table', MaximumAllocationSize='maximum_allocation_size',
    VirtualMemoryThreshold='virtual_memory_threshold', ProcessHeapFlags='process_heap_flags',
    ProcessAffinityMask='process_affinity_mask', CSDVersion='csd_version', Reserved1='dependent_load_flags',
    DependentLoadFlags='dependent_load_flags', EditList='edit_list', SecurityCookie='security_cookie',
    SEHandlerTable='se_handler_table', SEHandlerCount='se_handler_count',
    GuardCFCheckFunctionPointer='guard_cf_check_function', GuardCFDispatchFunctionPointer='guard_cf_dispatch_function',
    GuardCFFunctionTable='guard_cf_function_table', GuardCFFunctionCount='guard_cf_function_count',
    GuardFlags='guard_flags', GuardAddressTakenIatEntryTable='guard_address_taken_iat_table',
    GuardAddressTakenIatEntryCount='guard_address_taken_iat_count',
    GuardLongJumpTargetTable='guard_long_jump_target_table', GuardLongJumpTargetCount='guard_long_jump_target_count',
    DynamicValueRelocTable='dynamic_value_reloc_table', CHPEMetadataPointer='chpe_metadata',
    GuardRFFailureRoutine='guard_rf_failure_routine',
    GuardRFFailureRoutineFunctionPointer='guard_rf_failure_routine_function',
    DynamicValueRelocTableOffset='dynamic_value_reloc_table_offset',
    DynamicValueRelocTableSection='dynamic_value_reloc_table_section',
    GuardRFVerifyStackPointerFunctionPointer='guard_rf_verify_stack_pointer_function',
    HotPatchTableOffset='hot_patch_table_offset', EnclaveConfigurationPointer='enclave_configuration',
    VolatileMetadataPointer='volatile_metadata', GuardEHContinuationTable='guard_eh_continuation_table',
    GuardEHContinuationCount='guard_eh_continuation_count')
# The header fields whose file offsets --all lists: pefile's structure, its field, kordump's names.
OFFSETS = [('DOS_HEADER', 'e_magic', 'dos_header', 'signature')] + \
    [('DOS_HEADER', k, 'dos_header', v) for k, v in DOS.items()] + \
    [('DOS_HEADER', 'e_ss', 'dos_header', 'initial_ss_sp'), ('DOS_HEADER', 'e_ip', 'dos_header', 'initial_cs_ip'),
     ('NT_HEADERS', 'Signature', 'file_header', 'signature')] + \
    [('FILE_HEADER', k, 'file_header', v) for k, v in dict(
        Machine='machine', NumberOfSections='sections', TimeDateStamp='time_stamp',
        PointerToSymbolTable='symbol_table_offset', NumberOfSymbols='symbols',
        SizeOfOptionalHeader='optional_header_size', Characteristics='characteristics').items()] + \
    [('OPTIONAL_HEADER', k, 'optional_header', v) for k, v in dict(
        Magic='magic', MajorLinkerVersion='linker_version', SizeOfCode='code_size',
        SizeOfInitializedData='initialized_data_size', SizeOfUninitializedData='uninitialized_data_size',
        AddressOfEntryPoint='entry_point', BaseOfCode='code_base', BaseOfData='data_base', ImageBase='image_base',
        SectionAlignment='section_alignment', FileAlignment='file_alignment',
        MajorOperatingSystemVersion='os_version', MajorImageVersion='image_version',
        MajorSubsystemVersion='subsystem_version', Reserved1='win32_version', SizeOfImage='image_size',
        SizeOfHeaders='headers_size', CheckSum='checksum', Subsystem='subsystem',
        DllCharacteristics='dll_characteristics', SizeOfStackReserve='stack_reserve',
        SizeOfStackCommit='stack_commit', SizeOfHeapReserve='heap_reserve', SizeOfHeapCommit='heap_commit',
        LoaderFlags='loader_flags', NumberOfRvaAndSizes='data_directories').items()]

def guid_of(cv):
    """The GUID of a CodeView RSDS record, as kordump writes it."""
    d6 = cv.Signature_Data6
    d6 = d6 if isinstance(d6, bytes) else d6.encode('latin-1')
    tail = bytes([cv.Signature_Data4, cv.Signature_Data5]) + d6
    return '%08X-%04X-%04X-%s-%s' % (cv.Signature_Data1, cv.Signature_Data2, cv.Signature_Data3,
                                     tail[:2].hex().upper(), tail[2:].hex().upper())

def pefile_more(pe):
    """What the new tables show, as pefile reads it: one value per table."""
    base = pe.OPTIONAL_HEADER.ImageBase
    dh = pe.DOS_HEADER
    dos = {v: getattr(dh, k) for k, v in DOS.items()}
    dos['initial_ss_sp'] = '%04X:%04X' % (dh.e_ss, dh.e_sp)
    dos['initial_cs_ip'] = '%04X:%04X' % (dh.e_cs, dh.e_ip)
    e = getattr(pe, 'DIRECTORY_ENTRY_EXPORT', None)
    edir = {}
    if e:
        edir = {v: getattr(e.struct, k) for k, v in EXPORT.items()}
        edir['version'] = '%d.%d' % (e.struct.MajorVersion, e.struct.MinorVersion)
        edir['name'] = (e.name or b'').decode('latin-1')
        edir['used_functions'] = len(e.symbols)
    blocks, relocs = [], []
    for b in getattr(pe, 'DIRECTORY_ENTRY_BASERELOC', []):
        blocks.append((b.struct.VirtualAddress, b.struct.SizeOfBlock))
        relocs += [(r.rva, r.type) for r in b.entries]
    tls, callbacks = {}, []
    t = getattr(pe, 'DIRECTORY_ENTRY_TLS', None)
    if t:
        tls = {v: getattr(t.struct, k) for k, v in TLS.items()}
        at, wide = t.struct.AddressOfCallBacks, pe.OPTIONAL_HEADER.Magic == 0x20B
        while at:
            try:
                cb = (pe.get_qword_at_rva if wide else pe.get_dword_at_rva)(at - base)
            except Exception:
                break
            if not cb: break
            callbacks.append(cb)
            at += 8 if wide else 4
            if len(callbacks) > 100000: break
    debug, cvs = [], []
    for n, d in enumerate(getattr(pe, 'DIRECTORY_ENTRY_DEBUG', [])):
        s = d.struct
        debug.append((s.Characteristics, s.TimeDateStamp, '%d.%d' % (s.MajorVersion, s.MinorVersion), s.Type,
                      s.SizeOfData, s.AddressOfRawData, s.PointerToRawData))
        cv = d.entry
        if s.Type != 2 or cv is None: continue
        pdb = cv.PdbFileName
        pdb = (pdb if isinstance(pdb, bytes) else pdb.encode('latin-1')).split(b'\0')[0].decode('latin-1')
        if cv.name == 'CV_INFO_PDB70':
            cvs.append((n, 'RSDS', guid_of(cv), None, cv.Age, pdb))
        elif cv.name == 'CV_INFO_PDB20':
            cvs.append((n, 'NB10', None, cv.Signature, cv.Age, pdb))
    lc = {}
    l = getattr(pe, 'DIRECTORY_ENTRY_LOAD_CONFIG', None)
    if l:
        lc = {LOAD_CONFIG[k]: getattr(l.struct, k) for k in l.struct.dump_dict() if k in LOAD_CONFIG}
    offsets = {}
    for struct, field, group, key in OFFSETS:
        st = pe.NT_HEADERS if struct == 'NT_HEADERS' else getattr(pe, struct)
        if hasattr(st, field):
            offsets[(group, key)] = st.get_field_absolute_offset(field)
    for n, d in enumerate(pe.OPTIONAL_HEADER.DATA_DIRECTORY[:16]):
        offsets[('data_directories', '%d address' % n)] = d.get_field_absolute_offset('VirtualAddress')
        offsets[('data_directories', '%d size' % n)] = d.get_field_absolute_offset('Size')
    for n, sec in enumerate(pe.sections):
        offsets[('section_headers', str(n + 1))] = sec.get_file_offset()
    return dos, edir, blocks, relocs, tls, callbacks, debug, cvs, lc, offsets

def kor_more(j, b):
    rows = lambda t: j.get(t, {}).get('rows', [])
    dos = {k: v for k, v in j.get('dos_header', {}).items() if k in b[0]}
    edir = {k: v for k, v in j.get('export_directory', {}).items() if k in b[1]}
    blocks = [(r['page'], r['size']) for r in rows('base_relocation_blocks')]
    relocs = [(r['address'], r['type']) for r in rows('base_relocations')]
    tls = {k: v for k, v in j.get('tls_directory', {}).items() if k in b[4]}
    callbacks = [r['address'] for r in rows('tls_callbacks')]
    debug = [(r['characteristics'], r['time_stamp'], r['version'], r['type'], r['size'], r['address'],
              r['file_offset']) for r in rows('debug_directory')]
    cvs = [(r['number'], r['signature'], r['guid'], r['time_stamp'], r['age'], r['pdb']) for r in rows('codeview')]
    lc = {k: v for k, v in j.get('load_config', {}).items() if k in b[8]}
    # Offsets only with --all; without it they are not compared.
    if 'header_offsets' in j:
        offsets = {(r['header'], r['field']): r['file_offset'] for r in rows('header_offsets')}
        offsets = {k: v for k, v in offsets.items() if k in b[9]}
    else:
        offsets = None
    return dos, edir, blocks, relocs, tls, callbacks, debug, cvs, lc, offsets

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
    present, differs = collections.Counter(), collections.Counter()
    for j, path in zip(data['files'], sys.argv[2:]):
        if 'error' in j:
            print('korlib could not open', path, j['error']['message']); diff += 1; continue
        if j.get('format') != 'PE':
            continue  # NE and other formats: not pefile's
        b = pefile_view(path)
        a = kor_view(j, len(b[1])) + kor_more(j, b[8:])
        if a[-1] is None:  # no --all: no offsets to compare
            a, b = a[:-1] + ({},), b[:-1] + ({},)
        names = ('headers', 'data directories', 'sections', 'modules', 'imports', 'delay imports', 'exports', 'resources',
                 'dos header', 'export directory', 'relocation blocks', 'relocations', 'tls directory',
                 'tls callbacks', 'debug directory', 'codeview', 'load config', 'header offsets')
        for n, x, y in zip(names, a, b):
            if y: present[n] += 1
            if x != y: differs[n] += 1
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
    print('tables (files where pefile has the table / where it differs):',
          ', '.join(f'{n} {present[n]}/{differs[n]}' for n in present))
    print(f'{same} files agree, {diff} differ')
    return 1 if diff else 0

sys.exit(main())
