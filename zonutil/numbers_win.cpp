// Number-text exports: the user's separators come from the registry, the rest is core.
#define ZONUTIL_BUILD
#include "common/export_win.h"
#include "zonutil.h"
#include "zonutil/core/numbers.h"
#include "zonutil/registry_win.h"

namespace {
constexpr char kIntl[] = "International";
constexpr char kPanel[] = "Control Panel\\";

// Reads a one-character setting into a 2-byte buffer. False when the value is missing
// or longer than one character (two bytes read without a NUL count as longer too).
bool read_symbol(const char* value, char (&out)[2]) {
  DWORD got = 0;
  if (zon::load_reg_entry(HKEY_CURRENT_USER, kPanel, kIntl, value, out, sizeof out, &got) != ERROR_SUCCESS)
    return false;
  if (got == 2 && out[0] && out[1]) return false;
  if (got < 2) out[got] = 0;
  return true;
}

// An empty setting means no grouping; inserting its NUL would cut the text short.
char thousand_sep() {
  char sep[2] = {};
  return read_symbol("sThousand", sep) ? sep[0] : ',';
}
}  // namespace

extern "C" BOOL ZONAPI ZonAddCommas(char* buffer, DWORD value) {
  if (!buffer) return suite::fail(ERROR_INVALID_PARAMETER);
  zon::add_commas(buffer, value, thousand_sep());
  return TRUE;
}

extern "C" BOOL ZONAPI ZonGetThousandSep(char* buffer) {
  if (!buffer) return suite::fail(ERROR_INVALID_PARAMETER);
  buffer[0] = thousand_sep();
  buffer[1] = 0;
  return TRUE;
}

extern "C" BOOL ZONAPI ZonGetDecimal(char* buffer) {
  if (!buffer) return suite::fail(ERROR_INVALID_PARAMETER);
  char sym[2] = {};
  if (!read_symbol("sDecimal", sym)) {
    sym[0] = '.';
    sym[1] = 0;
  }
  buffer[0] = sym[0];
  buffer[1] = sym[1];
  return TRUE;
}

extern "C" void ZONAPI ZonByteToBin(DWORD value, char* buffer) {
  if (buffer) zon::to_bin(value & 0xFF, 8, buffer);
}
extern "C" void ZONAPI ZonWordToBin(DWORD value, char* buffer) {
  if (buffer) zon::to_bin(value & 0xFFFF, 16, buffer);
}
extern "C" void ZONAPI ZonDWordToBin(DWORD value, char* buffer) {
  if (buffer) zon::to_bin(value, 32, buffer);
}

extern "C" BOOL ZONAPI ZonHexToDWord(const char* text, DWORD* value) {
  std::uint32_t v = 0;
  const suite::Status st = zon::hex_to_dword(text, value ? &v : nullptr);
  if (st != suite::kOk) return suite::fail(st);
  *value = v;
  return TRUE;
}

extern "C" DWORD ZONAPI ZonHexValue(DWORD ch) { return zon::hex_value(static_cast<unsigned char>(ch)); }
