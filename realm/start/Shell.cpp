#include "start/Shell.h"

#include "door/Door.h"
#include "screen/LocalScreen.h"

namespace {
constexpr int ShellSlot = 10;  // the local screen slot kept while the shell runs
}  // namespace

void RunSysopShell() {
  // A door call's sysop sits at a console: the shell is his terminal's.
  if (Door.Caller && !Door.Caller->IsLocalConsole()) {
    DoorFlush();  // the caller reads the King's words before the wait, not after it
    DoorConsoleShell();
    return;
  }
  SaveScreen(ShellSlot);
  DoorLeaveTerminal();
  RunInterpreter();
  DoorReturnToTerminal();
  RestoreScreen(ShellSlot);
  DoorFlush();
}
