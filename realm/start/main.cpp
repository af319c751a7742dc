// vrrealm: the game. Run by the board once per caller (no word), or by the
// sysop: LOCAL, SYSOP, MAINTAIN.

#include <cstdlib>
#include <string>
#include <vector>

#include "door/Channel.h"
#include "start/Call.h"

int main(int argc, char** argv) {
  std::atexit(RestoreTerminals);
  std::vector<std::string> words(argv + 1, argv + argc);
  return RunRealm(words);
}
