// The Linux tool reads a file's 8-bit texts as the Windows tool sees them here:
// in the Western ANSI code page.
#include "tools/kordump/report/text.h"

namespace kordump {
std::string file_text(std::string_view s) { return cp1252(s); }
}  // namespace kordump
