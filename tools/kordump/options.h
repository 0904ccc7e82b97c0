// The option rules both kordump builds share: every bad option or value is a usage
// error that says what was wrong.
#pragma once
#include <cstddef>
#include <string>

namespace kordump {
struct UsageError {
  std::string what;
};

// What a usage error prints: one line naming the problem (already made plain text)
// and where the options are explained; the whole help would bury that line.
inline std::string usage_line(const std::string& what) { return "kordump: " + what + " (try --help)\n"; }

// A decimal count; `unit` names what it counts in the message.
inline std::size_t parse_number(const std::string& v, const std::string& opt, const char* unit = "a number") {
  if (v.empty()) throw UsageError{opt + " needs a number"};
  std::size_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') throw UsageError{opt + ": \"" + v + "\" is not " + unit};
    if (n > (static_cast<std::size_t>(-1) - 9) / 10) throw UsageError{opt + ": \"" + v + "\" is too large"};
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

// "--name VALUE" or "--name=VALUE": true, with the value, when `arg` is that option.
// `next(name)` gives the argument after it, or throws when there is none.
template <class Next>
bool option_value(const std::string& arg, const char* name, std::string& v, Next&& next) {
  const std::string n = name;
  if (arg == n) {
    v = next(n);
    return true;
  }
  if (arg.rfind(n + "=", 0) == 0) {
    v = arg.substr(n.size() + 1);
    return true;
  }
  return false;
}
}  // namespace kordump
