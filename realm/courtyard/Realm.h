#pragma once
// The realm from the gates on: the title, the loading, the knight's entry,
// the greeting checks, and the courtyard that the call never leaves.
//
// The courtyard sits above every place and may use them all, and every layer
// below; only start-up uses it.

#include <vector>

// A place of the courtyard: the key that leads there and the place's own
// entry, which returns to the courtyard or ends the call.
struct CourtyardPlace {
  char Key;
  const char* What;
  void (*Enter)();
};
// The courtyard's places, in the order of their keys.
const std::vector<CourtyardPlace>& CourtyardPlaces();

// From the lock to the courtyard; never returns.
[[noreturn]] void RealmEntrance();
// The courtyard's loop; never returns (every way out ends the call).
[[noreturn]] void Courtyard();
