#pragma once
// The sysop's shell (Alt+J) while the caller waits: in the local terminal in
// local play, in the console's own terminal in a door call.

#include "shell/Interpreter.h"

// The local screen saved and cleared, the interpreter run in the sysop's
// terminal, the screen put back.
void RunSysopShell();
