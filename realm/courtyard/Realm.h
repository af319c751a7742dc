#pragma once
// The realm from the gates on: the title, the loading, the knight's entry,
// the greeting checks, and the courtyard that the call never leaves.

// From the lock to the courtyard; never returns.
[[noreturn]] void RealmEntrance();
// The courtyard's loop; never returns (every way out ends the call).
[[noreturn]] void Courtyard();
