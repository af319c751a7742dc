// vrrealm: the game. Run by the board once per caller (no word), or by the
// sysop: LOCAL, SYSOP, MAINTAIN.

#include "call/Call.h"
#include "door/Channel.h"

#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::atexit(RestoreTerminals);
  std::vector<std::string> words(argv + 1, argv + argc);
  return RunRealm(words);
}
