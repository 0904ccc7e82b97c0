// The document readers' tests of damaged text: each text is refused with the line of
// its first fault and a message that says what, and the target is left as it was.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvdoc {

struct Refused {
  std::string text;
  std::size_t line;
  const char* what;  // a piece of the message
};

template <class Doc, class Parse>
void expect_refused(const std::vector<Refused>& cases, const Doc& before, Parse parse) {
  for (const Refused& c : cases) {
    Doc d = before;
    const auto r = parse(c.text, d);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.line, c.line) << c.what << ": " << r.message();
    EXPECT_NE(r.message().find(c.what), std::string::npos) << r.message();
    EXPECT_TRUE(d == before) << "nothing half-read: " << c.what;
  }
}

}  // namespace kvdoc
