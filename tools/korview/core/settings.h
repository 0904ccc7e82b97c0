// korview's settings as the registry keeps them: one text in the same form as the
// documents, so that a person can read it and a damaged one is told from a good one.
//
//   Ondrik Settings
//   Version: 1
//   Window: 10 20 960 640 0          (left top width height maximised)
//   Toolbar: 1
//   StatusBar: 1
//   Tooltips: 1
//   SaveOnExit: 1
//   ConfirmExit: 0
//   Formats: 1 0 0 1 0 0             (addresses, sizes, enumerators hexadecimal;
//                                     0x prefix; lower case; flags base 0-2)
//   Entries: 0 0 0 0 0               (by description, path, version, lower, 8.3)
//   TreeFont: -11 400 0 0 Tahoma     (height weight italic charset face)
//   SheetFont: -11 700 1 0 Courier New
//   SheetColour: 0x000000FF
//   Address: http://www.ondrik.example/
//   HiddenSources: 0x00000004        (bit i: the start dialog omits source i)
//   Document: C:\saved\one.odx       (a saved explorer or monitor)
//   Explorer:                        (an untitled explorer, its files below)
//   File: C:\a.dll
//   Monitor: 0                       (an untitled monitor of a process, 0: all)
//   End
//
// Keys other than Document, Explorer, File and Monitor come at most once; a missing
// one keeps its default. Settings are read whole or not at all: any fault gives the defaults, so a damaged
// key never leaves the program half configured.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/korview/core/doc_text.h"

namespace korview {

struct FontSetting {
  bool set = false;  // false: the default font
  std::int32_t height = 0, weight = 0;
  bool italic = false;
  std::uint32_t charset = 0;
  std::string face;  // at most 31 characters, as the platform's font records hold
  bool operator==(const FontSetting&) const = default;
};

struct Placement {
  bool set = false;  // false: where the platform puts a new window
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  bool maximized = false;
  bool operator==(const Placement&) const = default;
};

struct OpenDocument {
  enum class Kind { Saved, Explorer, Monitor };
  Kind kind = Kind::Saved;
  std::string path;                // Saved: the document's file
  std::vector<std::string> files;  // Explorer: its executables
  std::uint32_t process = 0;       // Monitor: the process, 0 for the whole system
  bool operator==(const OpenDocument&) const = default;
};

struct Settings {
  Placement window;
  bool toolbar = true, status_bar = true, tooltips = true, save_on_exit = true, confirm_exit = false;
  bool addr_hex = true, size_hex = false, enum_hex = false, prefix = true, lower_hex = false;
  std::uint32_t flags_base = 0;  // 0 hexadecimal, 1 binary, 2 decimal
  bool by_description = false, entry_path = false, entry_version = false, entry_lower = false, entry_short = false;
  FontSetting tree_font, sheet_font;
  std::uint32_t sheet_colour = 0xFFFFFFFFu;  // none chosen: the system's text colour
  std::string address = "http://www.ondrik.example/";
  std::uint32_t hidden_sources = 0;
  std::vector<OpenDocument> documents;
  bool operator==(const Settings&) const = default;
};

inline constexpr std::string_view kSettingsTitle = "Ondrik Settings";
inline constexpr std::uint32_t kSettingsVersion = 1;
inline constexpr std::size_t kMaxOpenDocuments = 64;
inline constexpr std::size_t kMaxFaceChars = 31;
inline constexpr std::size_t kMaxAddressChars = 259;
// Longest text the settings may take, so that the registry value is read in one go.
inline constexpr std::size_t kMaxSettingsBytes = 1u << 20;

// Reads `text` into `out`; on any fault `out` is left as it was and the result says
// what and where.
doc::Result parse_settings(std::string_view text, Settings& out);
// The settings in `text`, or the defaults when it is missing or damaged.
Settings read_settings(std::string_view text);
std::string write_settings(const Settings& s);

}  // namespace korview
