#pragma once
// The state of one call, program-wide: who calls, from which node, how long
// they may stay, and where the program lives.

#include <cstdint>
#include <string>

struct CallState {
  bool InRealm = false;    // the realm was entered: the end of the call writes bulletins and frees the lock
  std::string CallerName;  // as the board gives it, or the sysop's for local play
  std::string NodeNumber = "1";
  int TimeLeft = 999;                    // minutes
  int DisplayMode = 1;                   // 1 = ANSI colour, anything else plain text
  std::string ProgramDir;                // directory of the running program, with a trailing '/'
  bool NoSave = false;                   // set when the caller quits during knight creation: nothing is saved
  bool BeginningAnew = false;            // a dead knight's owner makes a new knight over the old record
  std::uint16_t PreviousLastPlayed = 0;  // the knight's last day before this visit, for the status bar
};

extern CallState Call;
