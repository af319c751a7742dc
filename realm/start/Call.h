#pragma once
// The life of a call: start-up in its fixed order, the command line, the
// gates (serial line, barred names, the realm's lock), and the end of the
// call with its message, log and exit code.
//
// The top of the game: it may use every layer. What lower layers must call
// up here (the end of a call) they reach through the door's end-of-call hook,
// installed from here.

#include <string>
#include <vector>

// The whole program: returns its exit code.
int RunRealm(const std::vector<std::string>& words);

// The end-of-call hook: runs once however the call ends, then leaves the
// program (ProgramExit) with the reason's exit code.
void EndOfCall(int reason);

// The error log's description of a run-time error number.
std::string ErrorText(int code);
