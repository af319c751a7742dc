// vrfoes: writes VRFOES.LST, the list of every foe of the realm with its
// weapons and armour, from the data files of the current directory.

#include <cstdio>

#include "FoeList.h"
#include "files/Files.h"
#include "files/RunError.h"

int main() {
  try {
    WriteWholeFile("VRFOES.LST", FoeListText(""));
  } catch (const RunError& e) {
    // Missing files are no error (they give an empty list); an unreadable or
    // unwritable file is, and the sysop should know why the list is missing.
    std::fprintf(stderr, "vrfoes: %s\n", e.what());
    return 1;
  }
  return 0;
}
