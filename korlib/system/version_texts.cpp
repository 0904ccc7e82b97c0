// The version texts of korlib's string table (korlib/res/version_strings.rch),
// for builds without the library's resources; a native test holds the two equal.
#include "korlib/system/version_block.h"

namespace kor::ver {
const char* resource_text(std::uint32_t id) {
  static const struct {
    std::uint32_t id;
    const char* text;
  } kTexts[] = {
    {7100, "7-bit ASCII"},
    {7101, "Windows, Japan (Shift - JIS X-0208)"},
    {7102, "Windows, Korea (Shift - KSC 5601)"},
    {7103, "Windows, Taiwan (GB5)"},
    {7104, "Unicode"},
    {7105, "Windows, Latin-2 (Eastern European)"},
    {7106, "Windows, Cyrillic"},
    {7107, "Windows, Multilingual"},
    {7108, "Windows, Greek"},
    {7109, "Windows, Turkish"},
    {7110, "Windows, Hebrew"},
    {7111, "Windows, Arabic"},
    {7200, "FileDescription"},
    {7201, "ProductName"},
    {7202, "CompanyName"},
    {7203, "FileVersion"},
    {7204, "ProductVersion"},
    {7205, "LegalCopyright"},
    {7206, "LegalTrademarks"},
    {7207, "Comments"},
    {7208, "InternalName"},
    {7209, "OriginalFilename"},
    {7210, "PrivateBuild"},
    {7211, "SpecialBuild"},
    {7220, "Unknown"},
    {7221, "Application"},
    {7222, "Dynamic Link Library"},
    {7223, "Device Driver"},
    {7224, "Font"},
    {7225, "Virtual Device"},
    {7226, "Static Link Library"},
    {7227, "Reserved by Microsoft"},
    {7230, "Communications Driver"},
    {7231, "Printer Driver"},
    {7232, "Keyboard Driver"},
    {7233, "Language Driver"},
    {7234, "Display Driver"},
    {7235, "Mouse Driver"},
    {7236, "Network Driver"},
    {7237, "System Driver"},
    {7238, "Installable Driver"},
    {7239, "Sound Driver"},
    {7240, "Raster Font"},
    {7241, "Vector Font"},
    {7242, "TrueType Font"},
    {7243, "Input Method Driver"},
    {7250, "DOS"},
    {7251, "Win NT"},
    {7252, "Win16"},
    {7253, "Win32"},
    {7254, "Win16 with DOS"},
    {7255, "Win32 with DOS"},
    {7256, "Win32 NT"},
  };
  for (const auto& t : kTexts)
    if (t.id == id) return t.text;
  return nullptr;
}
}  // namespace kor::ver
