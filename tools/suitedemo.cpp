// A small demonstration of the libraries built so far.
#include <cstdio>
#include <cstring>
#include <string>

#include "pelsys.h"
#include "tavstore.h"
#include "zonutil.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string text = argv[i];
    // The trim edits the characters in place and leaves the string's own size as it was, so the
    // code below reads the text through c_str(), up to the NUL.
    ZonTrim(text.data());
    DWORD crc[3] = {};
    // The mode doubles as the index: 0, 1 and 2 fill the three printed columns in order.
    for (DWORD mode = 0; mode < 3; ++mode) TavGetCRC(text.c_str(), mode, &crc[mode]);
    std::printf("%-24s crc32 %08lX  lower %08lX  upper %08lX\n", ("\"" + std::string(text.c_str()) + "\"").c_str(),
                crc[0], crc[1], crc[2]);
  }
  char dir[260];
  if (PelsysGetFolder(dir, PELSYS_KNOWNDLLS)) std::printf("known-DLL folder: %s\n", dir);
  DWORD major = 0, minor = 0;
  TavGetVersion(&major, &minor);
  std::printf("tavstore %lu.%lu\n", major, minor);
  return 0;
}
