// The walk exports of the file side: each Get is one step and each End the end
// of a walk of the portable file side (file_side.h), published as a result and
// the thread's last error.
#define KORLIB_BUILD
#include "korlib.h"
#include "korlib/file/shell_win.h"

using namespace kor;

extern "C" BOOL WINAPI KorGetSectionEntries(KorContext* ctx, KorSectionEntry* entry) {
  return step([&] { return api::get_section_entries(ctx, entry); });
}
extern "C" BOOL WINAPI KorEndSectionEntries(KorContext* ctx) {
  return publish([&] { return api::end_section_entries(ctx); });
}
extern "C" BOOL WINAPI KorGetDataDirectories(KorContext* ctx, KorDataDirectory* entry) {
  return step([&] { return api::get_data_directories(ctx, entry); });
}
extern "C" BOOL WINAPI KorEndDataDirectories(KorContext* ctx) {
  return publish([&] { return api::end_data_directories(ctx); });
}
extern "C" BOOL WINAPI KorGetImportedModules(KorContext* ctx, KorModuleFile* rec) {
  return step([&] { return api::get_imported_modules(ctx, rec); });
}
extern "C" BOOL WINAPI KorEndImportedModules(KorContext* ctx) {
  return publish([&] { return api::end_imported_modules(ctx); });
}
extern "C" BOOL WINAPI KorGetImports(KorContext* ctx, void* record, char* name) {
  return step([&] { return api::get_imports(ctx, record, name); });
}
extern "C" BOOL WINAPI KorEndImports(KorContext* ctx) {
  return publish([&] { return api::end_imports(ctx); });
}
extern "C" BOOL WINAPI KorGetExports(KorContext* ctx, void* record) {
  return step([&] { return api::get_exports(ctx, record); });
}
extern "C" BOOL WINAPI KorEndExports(KorContext* ctx) {
  return publish([&] { return api::end_exports(ctx); });
}
extern "C" BOOL WINAPI KorGetSegmentEntries(KorContext* ctx, KorSegmentEntry* entry) {
  return step([&] { return api::get_segment_entries(ctx, entry); });
}
extern "C" BOOL WINAPI KorEndSegmentEntries(KorContext* ctx) {
  return publish([&] { return api::end_segment_entries(ctx); });
}
extern "C" BOOL WINAPI KorGetResidentEntries(KorContext* ctx, void* entry) {
  return step([&] { return api::get_resident_entries(ctx, entry); });
}
extern "C" BOOL WINAPI KorEndResidentEntries(KorContext* ctx) {
  return publish([&] { return api::end_resident_entries(ctx); });
}
extern "C" BOOL WINAPI KorGetNonResidentEntries(KorContext* ctx, void* entry) {
  return step([&] { return api::get_non_resident_entries(ctx, entry); });
}
extern "C" BOOL WINAPI KorEndNonResidentEntries(KorContext* ctx) {
  return publish([&] { return api::end_non_resident_entries(ctx); });
}
extern "C" BOOL WINAPI KorGetImportedNameEntries(KorContext* ctx, KorImportedName* entry) {
  return step([&] { return api::get_imported_name_entries(ctx, entry); });
}
extern "C" BOOL WINAPI KorEndImportedNameEntries(KorContext* ctx) {
  return publish([&] { return api::end_imported_name_entries(ctx); });
}
extern "C" BOOL WINAPI KorGetNamedExports(KorContext* ctx, KorNamedExport* entry) {
  return step([&] { return api::get_named_exports(ctx, entry); });
}
extern "C" BOOL WINAPI KorEndNamedExports(KorContext* ctx) {
  return publish([&] { return api::end_named_exports(ctx); });
}
extern "C" BOOL WINAPI KorGetImportedProcedures(KorContext* ctx, char* name) {
  return step([&] { return api::get_imported_procedures(ctx, name); });
}
extern "C" BOOL WINAPI KorEndImportedProcedures(KorContext* ctx) {
  return publish([&] { return api::end_imported_procedures(ctx); });
}
extern "C" BOOL WINAPI KorGetObjectTableEntries(KorContext* ctx, KorObjectEntry* entry) {
  return step([&] { return api::get_object_table_entries(ctx, entry); });
}
extern "C" BOOL WINAPI KorEndObjectTableEntries(KorContext* ctx) {
  return publish([&] { return api::end_object_table_entries(ctx); });
}
extern "C" BOOL WINAPI KorGetObjectPageTableEntries(KorContext* ctx, KorObjectPageEntry* entry) {
  return step([&] { return api::get_object_page_table_entries(ctx, entry); });
}
extern "C" BOOL WINAPI KorEndObjectPageTableEntries(KorContext* ctx) {
  return publish([&] { return api::end_object_page_table_entries(ctx); });
}
extern "C" BOOL WINAPI KorGetResources(KorContext* ctx, void* entry) {
  return step([&] { return api::get_resources(ctx, entry); });
}
extern "C" BOOL WINAPI KorEndResources(KorContext* ctx) {
  return publish([&] { return api::end_resources(ctx); });
}
extern "C" BOOL WINAPI KorGetResourceNames(KorContext* ctx, KorNeResourceName* entry) {
  return step([&] { return api::get_resource_names(ctx, entry); });
}
extern "C" BOOL WINAPI KorEndResourceNames(KorContext* ctx) {
  return publish([&] { return api::end_resource_names(ctx); });
}
extern "C" BOOL WINAPI KorGetImportedEntryName(KorContext* ctx, WORD offset, char* buffer) {
  return publish([&] { return api::get_imported_entry_name(ctx, offset, buffer); });
}

extern "C" BOOL WINAPI KorHasImports(KorContext* ctx) {
  return value<BOOL>([&](BOOL& out) -> Status {
    bool yes = false;
    const Status st = api::has_imports(ctx, yes);
    out = yes;
    return st;
  });
}

extern "C" BOOL WINAPI KorHasExports(KorContext* ctx) {
  return value<BOOL>([&](BOOL& out) -> Status {
    bool yes = false;
    const Status st = api::has_exports(ctx, yes);
    out = yes;
    return st;
  });
}
