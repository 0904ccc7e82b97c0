// The module search's folder lists: what the system's search would have used with
// the opened file's folder as the current directory.
#include <gtest/gtest.h>

#include <string>

#include "korlib/file/module_search.h"

namespace {
const std::string kBase = "c:\\apps\\tool\\";

TEST(ModuleSearch, PathsTakenFromTheFilesFolder) {
  const struct {
    const char* path;
    std::string want;
  } rows[] = {
      {"", kBase},                             // an empty list item: the current folder
      {"lib", kBase + "lib"},
      {".", kBase + "."},
      {"..\\shared", kBase + "..\\shared"},
      {"d:\\other", "d:\\other"},              // absolute
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\windows", "c:\\windows"},            // rooted: the folder's drive
      {"C:sub", kBase + "sub"},                // the folder's drive, relative
      {"d:sub", "d:sub"},                      // another drive keeps its own folder
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(kor::path_against(r.path, kBase), r.want);
  }
}

TEST(ModuleSearch, ListsAndNames) {
  EXPECT_EQ(kor::list_against("lib;;d:\\x;", kBase), kBase + "lib;" + kBase + ";d:\\x");
  // Repeated folders are searched once: the empty items of a long list add nothing.
  EXPECT_EQ(kor::list_against("d:\\x;" + std::string(2000, ';') + "lib", kBase), "d:\\x;" + kBase + ";" + kBase + "lib");
  EXPECT_EQ(kor::list_against("", kBase), "");
  EXPECT_EQ(kor::name_against("helper.dll", kBase), "helper.dll");
  EXPECT_EQ(kor::name_against("sub\\helper.dll", kBase), "sub\\helper.dll");  // looked for in each folder
  EXPECT_EQ(kor::name_against(".\\sub\\helper.dll", kBase), kBase + ".\\sub\\helper.dll");
  EXPECT_EQ(kor::name_against("..\\helper.dll", kBase), kBase + "..\\helper.dll");
  EXPECT_EQ(kor::name_against("\\helper.dll", kBase), "c:\\helper.dll");
}

TEST(ModuleSearch, DefaultOrder) {
  kor::DefaultFolders f{"c:\\prog\\", "c:\\windows\\system32", "c:\\windows\\system", "c:\\windows",
                        "c:\\bin;rel;", false};
  EXPECT_EQ(kor::default_list(f, kBase),
            "c:\\prog\\;" + kBase + ";c:\\windows\\system32;c:\\windows\\system;c:\\windows;c:\\bin;" + kBase + "rel");
  f.safe_mode = true;  // the current folder after the system's
  EXPECT_EQ(kor::default_list(f, kBase),
            "c:\\prog\\;c:\\windows\\system32;c:\\windows\\system;c:\\windows;" + kBase + ";c:\\bin;" + kBase + "rel");
}
}  // namespace
