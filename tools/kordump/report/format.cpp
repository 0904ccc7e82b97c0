/*
 * Appends cells, keys and texts to a std::string by wrapping it in a StringSink and calling the
 * header's template of the same name. As a StringSink is no std::string, those calls pick the
 * template, not the function that makes them. Error names and labels are made here.
 */
#include "tools/kordump/report/format.h"

#include <cstdio>

namespace kordump {

void json_string(std::string& o, std::string_view s) {
  StringSink out{o};
  json_string(out, s);
}
// An error code as the text output shows it: in hexadecimal, with its name where it
// is one the suite or the platform gives here ("0x20000001 KOR_ERROR_NOT_EXECUTABLE").
std::string error_code(std::uint32_t code) {
  static const struct {
    std::uint32_t code;
    const char* name;
  } kNames[] = {{2, "ERROR_FILE_NOT_FOUND"}, {3, "ERROR_PATH_NOT_FOUND"}, {5, "ERROR_ACCESS_DENIED"},
                {8, "ERROR_NOT_ENOUGH_MEMORY"}, {14, "ERROR_OUTOFMEMORY"}, {18, "ERROR_NO_MORE_FILES"},
                {30, "ERROR_READ_FAULT"}, {87, "ERROR_INVALID_PARAMETER"}, {110, "ERROR_OPEN_FAILED"},
                {120, "ERROR_CALL_NOT_IMPLEMENTED"}, {127, "ERROR_PROC_NOT_FOUND"}, {259, "ERROR_NO_MORE_ITEMS"},
                {1812, "ERROR_RESOURCE_DATA_NOT_FOUND"}, {1813, "ERROR_RESOURCE_TYPE_NOT_FOUND"},
                {1814, "ERROR_RESOURCE_NAME_NOT_FOUND"}, {0x20000001, "KOR_ERROR_NOT_EXECUTABLE"},
                {0x20000003, "KOR_ERROR_VERSION_ITEM"}, {0x20000005, "KOR_ERROR_NO_VERSION"},
                {0x20000006, "KOR_ERROR_NOT_OPEN"}, {0x20000008, "KOR_ERROR_NOT_APPLICABLE"},
                {0x20000009, "KOR_ERROR_REGISTER_NOTHING"}};
  char hex[16];
  // "0x", at most eight digits and the closing null take 11 of the 16 bytes.
  std::snprintf(hex, sizeof hex, "0x%X", code);
  // A code that is not in the list stays bare: 5 gives "0x5 ERROR_ACCESS_DENIED", 4 gives "0x4".
  for (const auto& n : kNames)
    if (n.code == code) return std::string(hex) + " " + n.name;
  return hex;
}
void plain(std::string& o, std::string_view s) {
  StringSink out{o};
  plain(out, s);
}
// Appends the text form of a cell.
void shown_into(std::string& o, const CellView& c) {
  StringSink out{o};
  shown_to(out, c);
}
std::string label(std::string k) {
  // One character replaces one, so a label is as long as its key; print_text pads by the key's
  // length and relies on that.
  for (char& c : k)
    if (c == '_') c = ' ';
  return k;
}
void json_field(std::string& o, std::string_view key, const CellView& c) {
  StringSink out{o};
  json_field(out, key, c);
}
std::string shown(const CellView& c) {
  std::string o;
  shown_into(o, c);
  return o;
}

}  // namespace kordump
